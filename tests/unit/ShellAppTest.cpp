// The application shell on the headless screen: the menu and status tables, the
// clock, the blank desktop and the saved-screen background.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include "app/MenuTable.h"
#include "app/ShellCommands.h"
#include "app/TShellApp.h"
#include "options/TOptionsDialog.h"
#include "platform/base/KeyCodes.h"
#include "platform/dos/Dos.h"
#include "platform/input/TKeyboard.h"
#include "tests/support/ScreenText.h"
#include "platform/screen/THeadlessBackend.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TMenuBar.h"
#include "platform/tv/TStatusLine.h"
#include "tests/support/THeadlessSession.h"

namespace {

// Each test runs in a scratch folder and builds its application by calling Start, which lets it
// choose the screen mode and size first. TearDown must do the clean-up by hand: left to the member
// order, session_ would be destroyed before App, and the application would outlive its screen.
class ShellFixture : public ::testing::Test {
protected:
    // The folder comes first, so that files named without a path stay out of the caller's
    // directory; the process id in its name keeps parallel runs apart. The session has to exist
    // before the application is built on it, and the closing Redraw gives tests a painted screen
    // to read.
    void Start(uint16_t mode = smCO80, int width = 80, int height = 25) {
        dir_ = std::filesystem::temp_directory_path() / ("vtshell-shell-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        session_.emplace(width, height, mode);
        App = std::make_unique<TShellApp>();
        App->Redraw();
    }
    // Undoes Start in reverse: application, session, working directory, folder. The folder is left
    // before it is deleted. An empty old_ means that Start was not called, so there is no
    // directory to go back to.
    void TearDown() override {
        App.reset();
        session_.reset();
        if (!old_.empty()) std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    // Hands the command straight to HandleEvent instead of queueing it, so a test can look at the
    // result as soon as this returns.
    void Command(uint16_t command) {
        TEvent e;
        e.What = evCommand;
        e.Message.Command = command;
        App->HandleEvent(e);
    }

    std::unique_ptr<TShellApp> App;

private:
    std::filesystem::path dir_, old_;
    std::optional<THeadlessSession> session_;
};

TEST(MenuTable, ItemsKeysAndCommands) {
    auto menu = ShellMenu();
    ASSERT_EQ(menu->Items.size(), 3u);
    struct Row {
        const char* name;
        const char* param;
        uint16_t key;
        uint16_t command;
    };
    // An ASSERT in here leaves only the lambda: when the item count differs, that submenu's rows
    // are skipped but the test goes on to the next menu.
    auto check = [](const TMenu& m, std::initializer_list<Row> rows) {
        ASSERT_EQ(m.Items.size(), rows.size());
        size_t i = 0;
        for (const Row& r : rows) {
            const TMenuItem& item = m.Items[i++];
            EXPECT_EQ(item.Name, r.name);
            EXPECT_EQ(item.Param, r.param);
            EXPECT_EQ(item.KeyCode, r.key);
            EXPECT_EQ(item.Command, r.command);
            EXPECT_EQ(item.HelpCtx, 0);
            EXPECT_FALSE(item.IsSubMenu());
        }
    };
    EXPECT_EQ(menu->Items[0].Name, "~S~ystem");
    ASSERT_TRUE(menu->Items[0].IsSubMenu());
    check(*menu->Items[0].SubMenu, {{"~A~bout", "F1", kbF1, cmAbout},
                                    {"", "", 0, 0},
                                    {"Create ~B~AT file", "F2", kbF2, cmCreateBat},
                                    {"", "", 0, 0},
                                    {"E~x~it", "Alt-X", kbAltX, cmQuit}});
    EXPECT_EQ(menu->Items[1].Name, "~T~est");
    ASSERT_TRUE(menu->Items[1].IsSubMenu());
    // The commands are written as numbers, so renumbering them fails here. CommandsThatRunNothing
    // relies on the same range: 3000 and 3006 are its neighbours on either side.
    check(*menu->Items[1].SubMenu, {{"~C~urrent drive", "Alt-C", kbAltC, 3001},
                                    {"Drive ~A~", "Alt-A", kbAltA, 3002},
                                    {"Drive ~B~", "Alt-B", kbAltB, 3003},
                                    {"~D~rive/path", "Alt-D", kbAltD, 3004},
                                    {"All ~h~ard drives", "Alt-H", kbAltH, 3005}});
    // Options is a command on the bar itself, with no submenu and no shortcut key.
    EXPECT_EQ(menu->Items[2].Name, "~O~ptions");
    EXPECT_FALSE(menu->Items[2].IsSubMenu());
    EXPECT_EQ(menu->Items[2].Command, 2001);
    EXPECT_EQ(menu->Items[2].KeyCode, 0);
}

TEST_F(ShellFixture, StatusLineIsTheDefaultOne) {
    Start();
    ASSERT_EQ(TProgram::StatusLine->Defs.size(), 1u);
    const TStatusDef& def = TProgram::StatusLine->Defs[0];
    EXPECT_EQ(def.Min, 0);
    // The range 0 to 0xFFFF takes in every 16-bit help context, so this one definition applies
    // whatever has the focus.
    EXPECT_EQ(def.Max, 0xFFFF);
    struct Row {
        const char* text;
        uint16_t key;
        uint16_t command;
    };
    // Rows with an empty text are keys that work without being shown. Alt-X stands twice, once
    // with its text and once without, and the order is checked too.
    const Row rows[] = {{"~Alt-X~ Exit", kbAltX, cmQuit},
                        {"", kbAltX, cmQuit},
                        {"", kbF10, cmMenu},
                        {"", kbAltF3, cmClose},
                        {"", kbF5, cmZoom},
                        {"", kbCtrlF5, cmResize},
                        {"", kbF6, cmNext},
                        {"", kbShiftF6, cmPrev}};
    ASSERT_EQ(def.Items.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(def.Items[i].Text, rows[i].text) << i;
        EXPECT_EQ(def.Items[i].KeyCode, rows[i].key) << i;
        EXPECT_EQ(def.Items[i].Command, rows[i].command) << i;
    }
}

TEST_F(ShellFixture, ConstructionOrderAndPlaces) {
    Start();
    // Desktop, status line, menu bar, then the clock in front of them all.
    ASSERT_EQ(App->Views.size(), 4u);
    EXPECT_EQ(App->Views[0], TProgram::DeskTop);
    EXPECT_EQ(App->Views[1], TProgram::StatusLine);
    EXPECT_EQ(App->Views[2], TProgram::MenuBar);
    EXPECT_EQ(App->Views[3], App->Clock);
    // Right and bottom edges are exclusive: the clock fills columns 71 to 78 and leaves column 79
    // to the menu bar. In the same way the desktop below covers rows 1 to 23, which makes 23 rows.
    EXPECT_EQ(App->Clock->GetBounds(), TRect(71, 0, 79, 1));
    EXPECT_EQ(TProgram::DeskTop->GetBounds(), TRect(0, 1, 80, 24));
    // The background covers the desktop and is the saved-screen one.
    EXPECT_EQ(TProgram::DeskTop->Background->GetBounds(), TRect(0, 0, 80, 23));
    EXPECT_NE(dynamic_cast<TScreenBackground*>(TProgram::DeskTop->Background), nullptr);
    EXPECT_EQ(App->ScanJob.ProgramPath, "VIROTRAP.EXE");
    EXPECT_EQ(App->ScanJob.CommandLine, "");
    EXPECT_FALSE(App->ScanJob.Running);
}

// A screen mode with the attributes expected there for a blank desktop cell and for the menu bar,
// whose colour the clock shares.
struct DesktopCase {
    uint16_t mode;
    uint8_t desktop;
    uint8_t menu;
};
class BlankDesktop : public ShellFixture, public ::testing::WithParamInterface<DesktopCase> {};

TEST_P(BlankDesktop, InEntry13OfThePalette) {
    Start(GetParam().mode);
    for (int y = 1; y <= 23; ++y)
        for (int x = 0; x < 80; ++x) {
            // A cell holds the attribute in its high byte and the character in its low byte, so a
            // colour desktop blank is 0x1E20. ASSERT stops at the first wrong cell, where EXPECT
            // could report all 1840 of them.
            ASSERT_EQ(TScreen::At(x, y), uint16_t(GetParam().desktop << 8 | ' ')) << x << "," << y;
        }
    // The clock: eight blanks in entry 2 before the first idle pass, the time after it.
    for (int x = 71; x < 79; ++x) EXPECT_EQ(TScreen::At(x, 0), uint16_t(GetParam().menu << 8 | ' '));
    // The real time is shown here, so only its fixed parts can be compared: the text starts at
    // column 71, which puts the colons of hh:mm:ss at 71 + 2 and 71 + 5.
    App->Idle();
    std::string top = RowBytes(0);
    EXPECT_EQ(top.substr(73, 1), ":");
    EXPECT_EQ(top.substr(76, 1), ":");
    for (int x = 71; x < 79; ++x) EXPECT_EQ(AttrAt(x, 0), GetParam().menu);
}

INSTANTIATE_TEST_SUITE_P(Palettes, BlankDesktop,
                         ::testing::Values(DesktopCase{smCO80, 0x1E, 0x70}, DesktopCase{smBW80, 0x07, 0x70},
                                           DesktopCase{smMono, 0x07, 0x07}));

TEST(Clock, TwoDigitsAndFormat) {
    struct Case {
        uint16_t n;
        const char* text;
    };
    // Two digits are a minimum, not a limit: 7 is padded to 07, while 123 and 65535 come out
    // whole.
    for (Case c : {Case{7, "07"}, Case{0, "00"}, Case{42, "42"}, Case{123, "123"}, Case{65535, "65535"}})
        EXPECT_EQ(TwoDigits(c.n), c.text) << c.n;
    TTimeDisplay clock(TRect(0, 0, 8, 1));
    EXPECT_EQ(clock.FormatTime(12, 34, 59), "12:34:59");
    EXPECT_EQ(clock.FormatTime(12, 35, 0), "12:35:00");
    EXPECT_EQ(clock.FormatTime(0, 0, 0), "00:00:00");
    EXPECT_EQ(clock.Interval, 1);
    // No real time has 0xFFFF seconds, so the first update differs from what is recorded as shown
    // and draws at once, even at midnight.
    EXPECT_EQ(clock.ShownTime.Sec, 0xFFFF);
    EXPECT_EQ(clock.ShownTime.Year, 0xFFFF);
    EXPECT_EQ(clock.TimeText, "");
}

// What FakeTime reports. A test sets these before each clock update and must put the time source
// back when it is done.
uint16_t fakeHour, fakeMinute, fakeSecond;
void FakeTime(uint16_t& h, uint16_t& m, uint16_t& s, uint16_t& hundredths) {
    h = fakeHour;
    m = fakeMinute;
    s = fakeSecond;
    hundredths = 0;
}

// A clock that counts its draws.
class TCountingClock : public TTimeDisplay {
public:
    using TTimeDisplay::TTimeDisplay;
    // Counts the call and still draws, because the test also reads the clock's text from the
    // screen row.
    void Draw() override {
        ++Draws;
        TTimeDisplay::Draw();
    }
    int Draws = 0;
};

TEST_F(ShellFixture, ClockRedrawsOncePerSecond) {
    Start();
    // Columns 60 to 67, clear of the application's own clock at 71, so the text read back can only
    // come from this one.
    auto* clock = new TCountingClock(TRect(60, 0, 68, 1));
    App->Insert(clock);
    // Inserting the view may already have drawn it, so the steps count from here and not from
    // zero.
    int base = clock->Draws;
    SetTimeSource(FakeTime);
    struct Step {
        uint16_t h, m, s;
        const char* shown;
        int draws;
    };
    // The draws column is a running total. Seven updates show five different times, so the last
    // step expects 5.
    const Step steps[] = {
        {12, 34, 59, "12:34:59", 1},  // the first pass shows the time at once
        {12, 34, 59, "12:34:59", 1},  // the same second: no redraw
        {12, 35, 0, "12:35:00", 2},   // 59 to 0 passes too
        {12, 35, 0, "12:35:00", 2},  {23, 59, 59, "23:59:59", 3}, {0, 0, 0, "00:00:00", 4},  // midnight
        {7, 5, 9, "07:05:09", 5},
    };
    for (const Step& st : steps) {
        fakeHour = st.h;
        fakeMinute = st.m;
        fakeSecond = st.s;
        clock->UpdateTime();
        EXPECT_EQ(clock->TimeText, st.shown);
        EXPECT_EQ(clock->Draws - base, st.draws) << st.shown;
        EXPECT_EQ(RowBytes(0).substr(60, 8), st.shown);
    }
    // The time source outlives the fixture; left in place, FakeTime would go on answering for the
    // clocks of later tests.
    SetTimeSource(nullptr);
}

TEST_F(ShellFixture, CaptureScreenCopiesTheDesktopRowsOnly) {
    Start();
    auto* background = App->Background();
    ASSERT_EQ(background->CopyWidth, 80);
    // The copy has one row more than the 23 of the desktop: 80 x 23 + 80 = 1920 cells, or 24 rows
    // of 80.
    ASSERT_EQ(background->CopyRows, 24);  // 80 x 23 + 80 cells
    // Every screen cell distinct: row in the attribute, column in the character.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) TScreen::At(x, y) = uint16_t((y + 1) << 8 | (x + 32));
    // Copy row r comes from screen row r + 1, below the menu bar. That screen row was filled with
    // attribute r + 2, so copy row 0 must hold 0x02 and not the menu bar's 0x01.
    background->CaptureScreen();
    for (int r = 0; r < 23; ++r)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(background->ScreenCopy[size_t(r) * 80 + x], uint16_t((r + 2) << 8 | (x + 32))) << r;
    // The extra row is never written.
    for (int x = 0; x < 80; ++x) EXPECT_EQ(background->ScreenCopy[23 * 80 + x], 0x1E20);
    // Redrawing the application shows the picture, attributes as they are, between
    // the menu bar and the status line.
    App->Redraw();
    for (int y = 1; y <= 23; ++y) EXPECT_EQ(TScreen::At(5, y), uint16_t((y + 1) << 8 | (5 + 32)));
    // Rows 0 and 24 held the pattern as well; finding their text again shows that the two bars
    // were painted anew.
    EXPECT_EQ(RowBytes(0).substr(0, 9), "  System ");
    EXPECT_EQ(RowBytes(24).substr(0, 12), " Alt-X Exit ");
}

TEST_F(ShellFixture, CommandsThatRunNothing) {
    Start();
    // Set once, ahead of the loop, so it is the first command, 3000, that has to clear it.
    App->ScanJob.SetCommandLine("leftover");
    // The numbers next to the Test menu's 3001 to 3005, and two further up.
    for (uint16_t c : {uint16_t(3000), uint16_t(3006), uint16_t(3500), uint16_t(3999)}) {
        Command(c);
        EXPECT_EQ(App->ScanJob.CommandLine, "") << c;
        EXPECT_FALSE(App->ScanJob.Running);
    }
    Command(cmStopScan);  // no scan: no effect
    EXPECT_FALSE(App->ScanJob.Running);
    EXPECT_EQ(RowBytes(24).substr(0, 12), " Alt-X Exit ");
}

TEST_F(ShellFixture, WindowKeysDoNothingOnTheBareDesktop) {
    Start();
    std::vector<uint16_t> before = TScreen::ScreenBuffer;
    for (uint16_t key : {kbF5, kbCtrlF5, kbF6, kbShiftF6, kbAltF3}) {
        TEvent e;
        e.What = evKeyDown;
        e.KeyDown.KeyCode = key;
        // The key goes in through the keyboard and comes out of GetEvent, so the status line gets
        // its chance to turn it into a command, as with a real key press.
        TKeyboard::Inject(e);
        App->GetEvent(e);
        EXPECT_EQ(e.What, evKeyDown) << std::hex << key;  // the status line left it a key
        App->HandleEvent(e);
    }
    EXPECT_EQ(TScreen::ScreenBuffer, before);
}

TEST_F(ShellFixture, ResizeKeepsWhatFitsOfThePicture) {
    Start();
    for (int y = 1; y < 24; ++y)
        for (int x = 0; x < 80; ++x) TScreen::At(x, y) = uint16_t(0x4F00 | 'a');
    App->Background()->CaptureScreen();
    App->ScreenResized(100, 30);
    // 30 rows less the menu bar and the status line leave rows 1 to 28. Column 90 and row 27, read
    // below, lie outside the old 80 by 23 picture.
    EXPECT_EQ(TProgram::DeskTop->GetBounds(), TRect(0, 1, 100, 29));
    EXPECT_EQ(TScreen::At(10, 5), uint16_t(0x4F00 | 'a'));  // kept
    EXPECT_EQ(TScreen::At(90, 5), uint16_t(0x1E20));        // new and blank
    EXPECT_EQ(TScreen::At(10, 27), uint16_t(0x1E20));
    EXPECT_EQ(RowBytes(29).substr(0, 12), " Alt-X Exit ");
    App->ScreenResized(40, 10);
    EXPECT_EQ(TScreen::At(10, 5), uint16_t(0x4F00 | 'a'));
    EXPECT_EQ(RowBytes(9).substr(0, 12), " Alt-X Exit ");
}

}  // namespace

namespace {

TEST_F(ShellFixture, TheClockKeepsEightColumnsOneInFromTheRightEdge) {
    Start(smCO80, 100, 30);
    SetTimeSource(FakeTime);
    fakeHour = 12, fakeMinute = 34, fakeSecond = 56;
    struct Case {
        int Width, Height, Left;
    };
    // Left is the width less 9, but not below 0: 100 gives 91, 60 gives 51, and 1 gives 0. Coming
    // back to 100 at the end shows that the 1 by 1 screen leaves nothing behind.
    const Case cases[] = {{100, 30, 91}, {60, 20, 51}, {1, 1, 0}, {80, 25, 71}, {100, 30, 91}};
    for (const Case& c : cases) {
        App->ScreenResized(c.Width, c.Height);
        App->Idle();
        EXPECT_EQ(App->Clock->GetBounds(), TRect(c.Left, 0, c.Left + 8, 1)) << c.Width;
        // With fewer than nine columns there is no room for the text, so only the bounds are
        // checked. The ninth character compared is the blank column to the right of the clock.
        if (c.Width > 8) {
            EXPECT_EQ(RowBytes(0).substr(size_t(c.Left), 9), "12:34:56 ") << c.Width;
            EXPECT_EQ(AttrAt(c.Left, 0), 0x70);
        }
    }
    SetTimeSource(nullptr);
}

// Shrinking the screen under an open dialog and growing it back leaves the
// dialog and every control of it as they were.
TEST_F(ShellFixture, ADialogIsWholeAgainWhenTheScreenGrowsBack) {
    Start();
    TDialog* d = App->OptionsDialog;
    TProgram::DeskTop->Insert(d);
    // Entry 0 is the dialog and the rest are its controls in view order, so one vector comparison
    // covers them all.
    std::vector<TRect> before{d->GetBounds()};
    for (TView* v : d->Views) before.push_back(v->GetBounds());
    for (TPoint small : {TPoint(40, 10), TPoint(1, 1), TPoint(79, 24)}) {
        App->ScreenResized(small.X, small.Y);
        // The dialog keeps its full size even where it cannot fit. Only its origin may move, and
        // not above or left of the desktop.
        EXPECT_EQ(d->Size, before[0].B - before[0].A) << small.X;
        EXPECT_GE(d->Origin.X, 0);
        EXPECT_GE(d->Origin.Y, 0);
        App->ScreenResized(80, 25);
        EXPECT_EQ(TProgram::DeskTop->GetBounds(), TRect(0, 1, 80, 24)) << small.X;
        std::vector<TRect> after{d->GetBounds()};
        for (TView* v : d->Views) after.push_back(v->GetBounds());
        EXPECT_EQ(after, before) << small.X;
    }
    // One the user moved stays where it was put, as far as the screen allows.
    d->MoveTo(0, 0);
    App->ScreenResized(100, 30);
    EXPECT_EQ(d->Origin, TPoint(0, 0));
    d->MoveTo(30, 5);
    App->ScreenResized(80, 25);
    // The dialog is pushed back just far enough for its right and bottom edges to meet those of
    // the desktop, which is 80 by 23 on an 80 by 25 screen.
    EXPECT_EQ(d->Origin, TPoint(80 - d->Size.X, 23 - d->Size.Y));
    // Delete only takes the dialog out of the desktop; the same object is inserted again below.
    TProgram::DeskTop->Delete(d);
    // One opened on a screen too small for it is centred once the screen allows.
    App->ScreenResized(40, 10);
    TProgram::DeskTop->Insert(d);
    App->ScreenResized(80, 25);
    EXPECT_EQ(d->GetBounds(), before[0]);
    TProgram::DeskTop->Delete(d);
}

}  // namespace
