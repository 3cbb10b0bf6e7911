/*
 * Drives the menu bar and its boxes with queued key and mouse events and checks which commands
 * reach the application and what is on the screen. Start gives the running test application, the
 * events are queued, and Pump processes them; Commands then holds what arrived and Screens one
 * picture for each time a menu had to wait for input. Key and mouse behaviour is tabled, the
 * drawing is checked cell by cell, and the last tests cover the menu building functions and a bar
 * with no entries. Enabled commands are static state shared between views, so tests that change
 * them affect more than their own menu.
 */
#include <array>
#include <cstring>
#include "platform/tv/TMenuBox.h"
#include "tests/unit/MenuTestApp.h"

using namespace menutest;

namespace {

// An initializer list would copy its elements; pushing the forwarded arguments one at a time moves
// temporaries instead. The fold runs from left to right, so the entries keep the order they are
// written in.
template <class... T>
std::vector<TMenuItem> Items(T&&... items) {
    std::vector<TMenuItem> v;
    (v.push_back(std::forward<T>(items)), ...);
    return v;
}

struct KeysCase {
    const char* What;
    std::vector<uint16_t> Keys;
    std::vector<uint16_t> Commands;  // that reach the application
    size_t Waits;                    // times a menu waited for a key
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.What; }

class MenuKeys : public MenuFixture, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(MenuKeys, ReachTheApplication) {
    const KeysCase& c = GetParam();
    TestApp& app = Start();
    // All keys are queued before Pump, because an open menu reads its input inside that call. When
    // the keys run out with a menu still open, the wait is recorded and Esc is supplied until the
    // menus are closed.
    for (uint16_t k : c.Keys) TestApp::Key(k);
    app.Pump();
    EXPECT_EQ(app.Commands, c.Commands) << c.What;
    EXPECT_EQ(app.Screens.size(), c.Waits) << c.What;
}

const uint16_t kbT = KeyCodeOf('t'), kbD = KeyCodeOf('d'), kbX = KeyCodeOf('x');

// Zero waits means the listed keys were enough to finish. Whether a box is open decides what Right
// does: after Alt-T, Right reaches Options, which has no box, and a second Right wraps to System
// and opens its box, so Down and Enter choose Create BAT file. After Alt-S and Esc, Right only
// moves to Test; the first Down opens its box on Current drive and the second reaches Drive A.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuKeys,
    ::testing::Values(
        // Hot keys with no menu open: the command at once, no menu.
        KeysCase{"F1", {kbF1}, {cmAbout}, 0}, KeysCase{"F2", {kbF2}, {cmCreateBat}, 0},
        KeysCase{"Alt-X", {kbAltX}, {cmQuit}, 0},
        KeysCase{"Alt-C..Alt-H",
                 {kbAltC, kbAltA, kbAltB, kbAltD, kbAltH},
                 {cmTestCurrent, cmTestDriveA, cmTestDriveB, cmTestPath, cmTestAllHard},
                 0},
        KeysCase{"Alt-O, a command entry", {kbAltO}, {cmOptions}, 0},
        // Disabled framework commands do nothing on the bare desktop.
        KeysCase{"disabled", {kbAltF3, kbF5, kbCtrlF5, kbF6, kbShiftF6}, {}, 0},
        // F10 activates the bar; Esc or F10 leaves it.
        KeysCase{"F10 Esc", {kbF10, kbEsc}, {}, 0}, KeysCase{"F10 F10", {kbF10, kbF10}, {}, 0},
        KeysCase{"F10 waits on the bar", {kbF10}, {}, 1},
        KeysCase{"F10 Enter Enter", {kbF10, kbEnter, kbEnter}, {cmAbout}, 0},
        KeysCase{"F10 Right Right Enter", {kbF10, kbRight, kbRight, kbEnter}, {cmOptions}, 0},
        KeysCase{"F10 letters", {kbF10, kbT, kbD}, {cmTestPath}, 0},
        // Down and Up skip the separator lines, and wrap.
        KeysCase{"Alt-S Enter", {kbAltS, kbEnter}, {cmAbout}, 0},
        KeysCase{"Alt-S Down Enter", {kbAltS, kbDown, kbEnter}, {cmCreateBat}, 0},
        KeysCase{"Alt-S Down Down Enter", {kbAltS, kbDown, kbDown, kbEnter}, {cmQuit}, 0},
        KeysCase{"Alt-S Down x3 Enter", {kbAltS, kbDown, kbDown, kbDown, kbEnter}, {cmAbout}, 0},
        KeysCase{"Alt-S Up Enter", {kbAltS, kbUp, kbEnter}, {cmQuit}, 0},
        // Left and Right go from box to box.
        KeysCase{"Alt-S Right Enter", {kbAltS, kbRight, kbEnter}, {cmTestCurrent}, 0},
        KeysCase{"Alt-S Right Down Enter", {kbAltS, kbRight, kbDown, kbEnter}, {cmTestDriveA}, 0},
        KeysCase{"Alt-S Left: Options", {kbAltS, kbLeft, kbEnter}, {cmOptions}, 0},
        KeysCase{"Alt-T Left Enter", {kbAltT, kbLeft, kbEnter}, {cmAbout}, 0},
        KeysCase{"past Options the box opens again", {kbAltT, kbRight, kbRight, kbDown, kbEnter}, {cmCreateBat}, 0},
        // Esc closes the box; the bar stays, and moving along it opens no box.
        KeysCase{
            "Alt-S Esc Right Down Down Enter", {kbAltS, kbEsc, kbRight, kbDown, kbDown, kbEnter}, {cmTestDriveA}, 0},
        KeysCase{"Alt-S Esc Esc", {kbAltS, kbEsc, kbEsc}, {}, 0},
        // Letters, with or without Alt, and hot keys while a box is open.
        KeysCase{"Alt-S x", {kbAltS, kbX}, {cmQuit}, 0},
        KeysCase{"Alt-S Alt-T h", {kbAltS, kbAltT, KeyCodeOf('h')}, {cmTestAllHard}, 0},
        KeysCase{"Alt-S Alt-O", {kbAltS, kbAltO}, {cmOptions}, 0},
        KeysCase{"Alt-S Alt-C", {kbAltS, kbAltC}, {cmTestCurrent}, 0},
        KeysCase{"Alt-S F2", {kbAltS, kbF2}, {cmCreateBat}, 0}, KeysCase{"Alt-S F10", {kbAltS, kbF10}, {}, 0},
        // Alt-X becomes cmQuit on its way in; the open menus close and it still arrives.
        KeysCase{"Alt-T Alt-X", {kbAltT, kbAltX}, {cmQuit}, 0}));

TEST_F(MenuFixture, DisabledCommandCannotBeChosen) {
    TestApp& app = Start();
    TView::DisableCommand(cmQuit);
    // Exit is skipped: Up from About wraps to Create BAT file; x and Alt-X do nothing.
    for (uint16_t k : std::vector<uint16_t>{kbAltS, kbUp, kbEnter, kbAltS, kbX, kbAltX, kbEsc, kbEsc, kbAltX})
        TestApp::Key(k);
    // The two Esc keys close the box and then the bar, so the last Alt-X is tried with no menu
    // open, after the one before it was tried inside a box.
    app.Pump();
    EXPECT_EQ(app.Commands, std::vector<uint16_t>{cmCreateBat});
}

// The bar text places System at x 2, Test at 10 and Options at 16, and the selection colour also
// covers the blank on either side of an entry. The box starts at that left blank, x 1, directly
// under the bar.
TEST_F(MenuFixture, SystemBoxShowsThreeItemsAndTwoSeparators) {
    TestApp& app = Start();
    TestApp::Key(kbAltS);
    app.Pump();
    ASSERT_EQ(app.Screens.size(), 2u);  // the open box, then the bar after Esc
    const Screen& s = app.Screens[0];

    // The bar, System selected.
    EXPECT_EQ(Text(s, 0, 0, 25), "  System  Test  Options  ");
    EXPECT_EQ(Attr(s, 0, 0), kNormal);
    EXPECT_EQ(Attr(s, 1, 0), kSelected);
    EXPECT_EQ(Attr(s, 2, 0), kSelectedShortcut);
    EXPECT_EQ(Attr(s, 3, 0), kSelected);
    EXPECT_EQ(Attr(s, 10, 0), kShortcut);
    EXPECT_EQ(Attr(s, 11, 0), kNormal);
    EXPECT_EQ(Attr(s, 16, 0), kShortcut);
    EXPECT_EQ(Attr(s, 79, 0), kNormal);

    // The box under the entry: frame, items with right-aligned key texts, separator lines.
    const std::string bar(21, '\xC4');
    // The inner width of 21 comes from the widest entry: 15 characters of "Create BAT file", a gap
    // of 2, 2 for "F2", and a blank at each end. "Exit" and "Alt-X" get a gap of 10 to fill the
    // same width.
    const std::vector<std::string> rows = {
        "\xDA" + bar + "\xBF", "\xB3 About            F1 \xB3", "\xC3" + bar + "\xB4", "\xB3 Create BAT file  F2 \xB3",
        "\xC3" + bar + "\xB4", "\xB3 Exit          Alt-X \xB3", "\xC0" + bar + "\xD9",
    };
    // The box covers x 1 to 23 and y 1 to 7, which puts its shadow at x 24 and in row 8.
    for (int y = 0; y < int(rows.size()); ++y) EXPECT_EQ(Text(s, 1, y + 1, 23), rows[size_t(y)]) << "row " << y;
    EXPECT_EQ(Attr(s, 1, 2), kNormal);    // frame
    EXPECT_EQ(Attr(s, 2, 2), kSelected);  // About is current
    EXPECT_EQ(Attr(s, 3, 2), kSelectedShortcut);
    EXPECT_EQ(Attr(s, 20, 2), kSelected);  // its key text
    EXPECT_EQ(Attr(s, 4, 4), kNormal);     // "Create ~B~AT file"
    EXPECT_EQ(Attr(s, 10, 4), kShortcut);
    EXPECT_EQ(Attr(s, 4, 6), kShortcut);  // "E~x~it"
    EXPECT_EQ(Attr(s, 24, 3), 0x08);      // shadow at the right
    EXPECT_EQ(Attr(s, 5, 8), 0x08);       // and below

    // Esc closed the box and redrew the screen behind it; the bar stayed active.
    const Screen& after = app.Screens[1];
    // Cells are stored row by row, 80 to a row. Row 9 lies below both the box and its shadow, so
    // it shows the plain desktop that must have come back at row 2.
    EXPECT_EQ(after[80 * 2 + 2], s[80 * 9 + 2]);  // desktop where the box was
    EXPECT_EQ(Attr(after, 1, 0), kSelected);
    // Once the menu ends nothing is selected.
    EXPECT_EQ(Attr(TScreen::ScreenBuffer, 1, 0), kNormal);
    EXPECT_EQ(Attr(TScreen::ScreenBuffer, 2, 0), kShortcut);
    EXPECT_TRUE(app.Commands.empty());
}

// With no separators the five entries take rows 2 to 6 between frame rows 1 and 7. The longest
// name, "All hard drives", runs from x 11 to 25; after two blanks the key texts start at 28, and
// the right frame is at 34.
TEST_F(MenuFixture, TestBoxShowsFiveItems) {
    TestApp& app = Start();
    TestApp::Key(kbAltT);
    app.Pump();
    ASSERT_FALSE(app.Screens.empty());
    const Screen& s = app.Screens[0];
    const char* names[] = {"Current drive", "Drive A", "Drive B", "Drive/path", "All hard drives"};
    const char* keys[] = {"Alt-C", "Alt-A", "Alt-B", "Alt-D", "Alt-H"};
    EXPECT_EQ(Text(s, 9, 1, 1), "\xDA");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Text(s, 9, 2 + i, 2), "\xB3 ");
        EXPECT_EQ(Text(s, 11, 2 + i, int(strlen(names[i]))), names[i]);
        EXPECT_EQ(Text(s, 28, 2 + i, 7), std::string(keys[i]) + " \xB3");
    }
    EXPECT_EQ(Text(s, 9, 7, 1), "\xC0");
    EXPECT_EQ(Attr(s, 9, 0), kSelected);
    EXPECT_EQ(Attr(s, 10, 0), kSelectedShortcut);
}

// The rectangle asked for is only 10 by 5, but the System menu needs 23 by 7. The lower right
// corner stays at (80, 25) and the box grows up and to the left: 80 - 23 = 57 and 25 - 7 = 18.
TEST_F(MenuFixture, BoxStaysOnTheScreen) {
    TestApp& app = Start();
    TMenuBox box(TRect(70, 20, 80, 25), TProgram::MenuBar->Menu->Items[0].SubMenu.get(), TProgram::MenuBar);
    EXPECT_EQ(box.GetBounds(), TRect(57, 18, 80, 25));
    (void)app;
}

struct MouseCase {
    const char* What;
    std::vector<std::array<int, 3>> Events;  // what, x, y
    std::vector<uint16_t> Commands;
    size_t Waits;
};

void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.What; }

class MenuMouse : public MenuFixture, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(MenuMouse, ReachTheApplication) {
    const MouseCase& c = GetParam();
    TestApp& app = Start();
    // The whole gesture is queued first, since the menu follows a drag from within Pump.
    for (auto& e : c.Events) TestApp::Mouse(uint16_t(e[0]), e[1], e[2]);
    app.Pump();
    EXPECT_EQ(app.Commands, c.Commands) << c.What;
    EXPECT_EQ(app.Screens.size(), c.Waits) << c.What;
}

constexpr int D = evMouseDown, U = evMouseUp, M = evMouseMove;

// Entries are hit by position: in the System box rows 3 and 5 are separators and row 4 is Create
// BAT file; in the Test box row 3 is Drive A and row 4 is Drive B. Two waits mean that a box was
// left open: one picture with the box, and one with only the bar after the supplied Esc. Letting
// go on a separator chooses nothing and keeps the box, while a click outside the menu ends it
// without any wait.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuMouse,
    ::testing::Values(
        MouseCase{"click Options", {{D, 17, 0}, {U, 17, 0}}, {cmOptions}, 0},
        MouseCase{"click Test opens its box", {{D, 11, 0}, {U, 11, 0}}, {}, 2},
        MouseCase{"click Test, click Drive B", {{D, 11, 0}, {U, 11, 0}, {D, 12, 4}, {U, 12, 4}}, {cmTestDriveB}, 0},
        MouseCase{"drag down to Create BAT file", {{D, 3, 0}, {M, 3, 2}, {M, 3, 4}, {U, 3, 4}}, {cmCreateBat}, 0},
        MouseCase{"release on a separator", {{D, 3, 0}, {M, 3, 3}, {U, 3, 3}}, {}, 2},
        MouseCase{"drag across the bar into Test", {{D, 3, 0}, {M, 11, 0}, {M, 12, 3}, {U, 12, 3}}, {cmTestDriveA}, 0},
        MouseCase{"drag across the bar onto Options", {{D, 3, 0}, {M, 11, 0}, {M, 17, 0}, {U, 17, 0}}, {cmOptions}, 0},
        MouseCase{"click outside closes", {{D, 3, 0}, {U, 3, 0}, {D, 40, 12}, {U, 40, 12}}, {}, 0},
        MouseCase{"click on the bar beside the entries", {{D, 3, 0}, {U, 3, 0}, {D, 60, 0}, {U, 60, 0}}, {}, 0},
        MouseCase{
            "click the status item while a box is open", {{D, 3, 0}, {U, 3, 0}, {D, 2, 24}, {U, 2, 24}}, {cmQuit}, 0}));

// Of the five entries only "~A~" and the separator survive. An empty name, a command of 0 and a
// submenu with an empty name each make the builder drop the entry, so the remaining ones move up.
TEST(MenuBuilders, EmptyNameOrCommandAddsNothing) {
    auto menu = NewMenu(Items(MenuItem("~A~", "", 0, 100), MenuItem("", "", 0, 101), NewLine(),
                              MenuItem("~B~", "", 0, 0), SubMenu("", 0, {})));
    ASSERT_EQ(menu->Items.size(), 2u);
    EXPECT_EQ(menu->Items[0].Command, 100);
    EXPECT_TRUE(menu->Items[1].IsSeparator());
}

// Both hot keys sit one level down, under File, so finding them proves that the search enters
// submenus. The bar is used without an application.
TEST(MenuBuilders, HotKeySearchesSubmenusForEnabledItems) {
    TMenuBar bar(TRect(0, 0, 80, 1),
                 NewMenu(Items(SubMenu(
                     "~F~ile", 0, Items(MenuItem("~Z~ap", "F5", kbF5, cmZoom), MenuItem("~Q~uit", "F9", kbF9, 300))))));
    TCommandSet saved;
    TView::GetCommands(saved);
    // While its command is disabled, the F5 entry must not be found, although it is still in the
    // menu.
    TView::DisableCommand(cmZoom);
    EXPECT_EQ(bar.HotKey(kbF5), nullptr);
    TView::EnableCommand(cmZoom);
    ASSERT_NE(bar.HotKey(kbF5), nullptr);
    EXPECT_EQ(bar.HotKey(kbF5)->Command, cmZoom);
    EXPECT_EQ(bar.HotKey(kbF9)->Command, 300);
    EXPECT_EQ(bar.HotKey(kbF2), nullptr);
    // The letter is matched without regard to case: 'f' finds the entry marked ~F~.
    EXPECT_EQ(bar.FindItem('f'), &bar.Menu->Items[0]);
    // Puts back the shared command set; otherwise cmZoom would stay enabled after this test.
    // Clearing the flag leaves no change waiting to be announced.
    TView::SetCommands(saved);
    TView::CommandSetChanged = false;
}

// Swaps the application's own bar for the one TProgram::InitMenuBar builds, which has no entries.
// Alt-S and F1 then find nothing to start and leave no command behind.
TEST_F(MenuFixture, EmptyBarDrawsBlanksAndIgnoresF10) {
    TestApp& app = Start();
    TRect r = app.GetExtent();
    r.B.Y = 1;
    // The old bar has to leave its group before it is destroyed, or the group would keep a pointer
    // to a dead view.
    app.Delete(TProgram::MenuBar);
    delete TProgram::MenuBar;
    TProgram::MenuBar = TProgram::InitMenuBar(r);
    app.Insert(TProgram::MenuBar);
    for (int x = 0; x < 80; ++x) {
        EXPECT_EQ(Text(TScreen::ScreenBuffer, x, 0, 1), " ");
        EXPECT_EQ(Attr(TScreen::ScreenBuffer, x, 0), kNormal);
    }
    // F10 still becomes cmMenu, which nobody takes; nothing opens.
    for (uint16_t k : {kbF10, kbAltS, kbF1}) TestApp::Key(k);
    app.Pump();
    EXPECT_EQ(app.Commands, std::vector<uint16_t>{cmMenu});
    EXPECT_TRUE(app.Screens.empty());
}

}  // namespace
