/*
 * Checks how a status line draws its items, turns keys and clicks into commands, and changes with
 * the help context. The tests use either the fixture's default line or one built by a function
 * passed to Start. Key tests hand an event to HandleEvent and read the answer from that same
 * event, while click tests post mouse events, call Pump and compare the commands that arrived.
 * Which commands are enabled is state shared through TView, and it decides both the colours and
 * whether an item reacts.
 */
#include "tests/unit/MenuTestApp.h"

using namespace menutest;

namespace {

TEST_F(MenuFixture, StatusLineShowsOnlyItsTextItem) {
    TestApp& app = Start();
    const Screen& s = TScreen::ScreenBuffer;
    EXPECT_EQ(Text(s, 0, 24, 14), " Alt-X Exit   ");
    for (int x = 0; x < 80; ++x) {
        // The one visible item fills columns 0 to 11, a blank on each side included, and its hot
        // part Alt-X is columns 1 to 5. Items without text take up no columns.
        uint8_t want = (x >= 1 && x <= 5) ? kShortcut : kNormal;
        EXPECT_EQ(Attr(s, x, 24), want) << "column " << x;
        if (x >= 12) {
            EXPECT_EQ(Text(s, x, 24, 1), " ") << "column " << x;
        }
    }
    // A disabled command shows in the disabled colour, hot part included.
    TView::DisableCommand(cmQuit);
    // The broadcast is what makes the line redraw in the new colours. It is sent directly because
    // no events are pumped before the check.
    Message(&app, evBroadcast, cmCommandSetChanged, nullptr);
    for (int x = 0; x < 12; ++x) EXPECT_EQ(Attr(s, x, 24), kDisabled) << "column " << x;
}

struct KeyCase {
    uint16_t Key;
    uint16_t Command;  // 0: the key stays a key
    bool Enable;       // enable the framework's window commands first
};

class StatusKeys : public MenuFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(StatusKeys, BecomeCommandsInPlace) {
    const KeyCase& c = GetParam();
    Start();
    if (c.Enable)
        for (uint16_t cmd : {cmClose, cmZoom, cmResize, cmNext, cmPrev}) TView::EnableCommand(cmd);
    TEvent e;
    e.What = evKeyDown;
    e.KeyDown.KeyCode = c.Key;
    // Any non-null pointer will do: the check for nullptr below then proves that the field was
    // cleared.
    e.Message.InfoPtr = &e;
    TProgram::StatusLine->HandleEvent(e);
    if (c.Command) {
        EXPECT_EQ(e.What, evCommand);
        EXPECT_EQ(e.Message.Command, c.Command);
        EXPECT_EQ(e.Message.InfoPtr, nullptr);
    } else {
        EXPECT_EQ(e.What, evKeyDown);
        EXPECT_EQ(e.KeyDown.KeyCode, c.Key);
    }
    // The command replaces the key in the event itself; nothing may be posted besides, or it would
    // be carried out twice.
    EXPECT_EQ(TProgram::Pending.What, evNothing);
}

// The window keys come twice, since their commands start out disabled: the same key stays a key
// until its command is enabled. F1 and Esc have no item here, so enabling changes nothing for
// them.
INSTANTIATE_TEST_SUITE_P(Cases, StatusKeys,
                         ::testing::Values(KeyCase{kbAltX, cmQuit, false}, KeyCase{kbF10, cmMenu, false},
                                           KeyCase{kbAltF3, 0, false}, KeyCase{kbF5, 0, false},
                                           KeyCase{kbCtrlF5, 0, false}, KeyCase{kbF6, 0, false},
                                           KeyCase{kbShiftF6, 0, false}, KeyCase{kbAltF3, cmClose, true},
                                           KeyCase{kbF5, cmZoom, true}, KeyCase{kbCtrlF5, cmResize, true},
                                           KeyCase{kbF6, cmNext, true}, KeyCase{kbShiftF6, cmPrev, true},
                                           KeyCase{kbF1, 0, true}, KeyCase{kbEsc, 0, true}));

// The first matching item whose command is enabled wins.
TEST_F(MenuFixture, StatusKeySkipsDisabledItems) {
    Start([](TRect r) {
        r.A.Y = r.B.Y - 1;
        // Both items use F5, but cmZoom is disabled at the start, so the search has to go on to
        // 300.
        return new TStatusLine(r, {TStatusDef{0, 0xFFFF, {{"", kbF5, cmZoom}, {"", kbF5, 300}}}});
    });
    TEvent e;
    e.What = evKeyDown;
    e.KeyDown.KeyCode = kbF5;
    TProgram::StatusLine->HandleEvent(e);
    EXPECT_EQ(e.What, evCommand);
    EXPECT_EQ(e.Message.Command, 300);
}

struct ClickCase {
    const char* What;
    int DownX, UpX;
    bool QuitEnabled;
    std::vector<uint16_t> Commands;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.What; }

class StatusClicks : public MenuFixture, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(StatusClicks, IssueOnRelease) {
    const ClickCase& c = GetParam();
    TestApp& app = Start();
    if (!c.QuitEnabled) TView::DisableCommand(cmQuit);
    // All three events are posted before Pump, so the press finds its move and release waiting.
    // Across the item means from column 0 over 5 to 11, its first and last columns.
    TestApp::Mouse(evMouseDown, c.DownX, 24);
    TestApp::Mouse(evMouseMove, (c.DownX + c.UpX) / 2, 24);
    TestApp::Mouse(evMouseUp, c.UpX, 24);
    app.Pump();
    EXPECT_EQ(app.Commands, c.Commands) << c.What;
    // Released, the item is no longer shown pressed.
    EXPECT_EQ(Attr(TScreen::ScreenBuffer, 7, 24), c.QuitEnabled ? kNormal : kDisabled) << c.What;
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusClicks,
                         ::testing::Values(ClickCase{"on the item", 2, 2, true, {cmQuit}},
                                           ClickCase{"across the item", 0, 11, true, {cmQuit}},
                                           ClickCase{"released off it", 2, 30, true, {}},
                                           ClickCase{"beside the items", 30, 30, true, {}},
                                           ClickCase{"on a disabled item", 2, 2, false, {}}));

TEST_F(MenuFixture, StatusLineFollowsTheHelpContext) {
    Start([](TRect r) {
        r.A.Y = r.B.Y - 1;
        return new TStatusLine(
            r, {TStatusDef{0, 9, {{"~F1~ Help", kbF1, 300}}}, TStatusDef{10, 0xFFFF, {{"~Esc~ Stop", kbEsc, 301}}}});
    });
    EXPECT_EQ(Text(TScreen::ScreenBuffer, 0, 24, 9), " F1 Help ");
    TProgram::DeskTop->HelpCtx = 12;
    // Changing HelpCtx alone does not alter the line; Update looks it up again, and 12 falls in
    // the range from 10.
    TProgram::StatusLine->Update();
    EXPECT_EQ(Text(TScreen::ScreenBuffer, 0, 24, 10), " Esc Stop ");
    TEvent e;
    e.What = evKeyDown;
    e.KeyDown.KeyCode = kbF1;
    TProgram::StatusLine->HandleEvent(e);
    EXPECT_EQ(e.What, evKeyDown);  // the other definition's key no longer counts
}

}  // namespace
