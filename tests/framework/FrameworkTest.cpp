// The framework core on the headless screen: the routing of focused events,
// palette lookups, clipped writes and shadows, and a dialog dragged by its frame.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "platform/base/KeyCodes.h"
#include "platform/input/TKeyboard.h"
#include "tests/support/ScreenText.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TDialog.h"
#include "platform/tv/TProgram.h"
#include "tests/support/THeadlessSession.h"

namespace {

std::vector<std::string> seen;

// A view that records which event it saw and, optionally, clears it.
class TRecorder : public TView {
public:
    TRecorder(const TRect& r, std::string name, uint16_t options, bool clears = false)
        : TView(r), Name(std::move(name)), Clears(clears) {
        Options |= options;
        EventMask |= evBroadcast;
    }
    void HandleEvent(TEvent& event) override {
        TView::HandleEvent(event);
        if (event.What == evNothing) return;
        seen.push_back(Name);
        if (Clears) ClearEvent(event);
    }
    void Draw() override {
        TDrawBuffer b;
        b.MoveChar(0, uint8_t(Name[0]), 0x4F, Size.X);
        WriteLine(0, 0, Size.X, Size.Y, b);
    }
    std::string Name;
    bool Clears;
};

class TPaletteView : public TView {
public:
    TPaletteView(const TRect& r, TPalette p) : TView(r), Palette(p) {}
    TPalette GetPalette() const override { return Palette; }
    TPalette Palette;
};

class Framework : public ::testing::Test {
protected:
    void SetUp() override {
        seen.clear();
        session_ = std::make_unique<THeadlessSession>();
        App = std::make_unique<TApplication>(nullptr, nullptr, &TProgram::InitDeskTop);
        App->Redraw();
    }
    void TearDown() override {
        App.reset();
        session_.reset();
    }
    std::unique_ptr<TApplication> App;

private:
    std::unique_ptr<THeadlessSession> session_;
};

TEST_F(Framework, FocusedEventsPassPreProcessFocusedThenPostProcess) {
    auto* group = new TGroup(TRect(0, 0, 40, 10));
    auto* pre = new TRecorder(TRect(0, 0, 1, 1), "pre", ofPreProcess);
    auto* a = new TRecorder(TRect(0, 1, 1, 2), "a", ofSelectable);
    auto* b = new TRecorder(TRect(0, 2, 1, 3), "b", ofSelectable);
    auto* post = new TRecorder(TRect(0, 3, 1, 4), "post", ofPostProcess);
    for (TView* v : std::initializer_list<TView*>{pre, a, b, post}) group->Insert(v);
    TProgram::DeskTop->Insert(group);
    a->Select();
    seen.clear();  // the focus broadcasts
    TEvent e;
    e.What = evKeyDown;
    e.KeyDown.KeyCode = kbF5;
    group->HandleEvent(e);
    EXPECT_EQ(seen, (std::vector<std::string>{"pre", "a", "post"}));  // b is not focused

    // A pre-process view that clears the event ends the routing.
    seen.clear();
    pre->Clears = true;
    e.What = evCommand;
    e.Message.Command = 1000;
    group->HandleEvent(e);
    EXPECT_EQ(seen, (std::vector<std::string>{"pre"}));

    // A broadcast reaches every view; a mouse press only the frontmost under it.
    seen.clear();
    pre->Clears = false;
    e.What = evBroadcast;
    group->HandleEvent(e);
    EXPECT_EQ(seen.size(), 4u);
    seen.clear();
    auto* over = new TRecorder(TRect(0, 1, 5, 2), "over", 0);
    group->Insert(over);
    e.What = evMouseDown;
    e.Mouse.Where = group->MakeGlobal(TPoint(0, 1));
    group->HandleEvent(e);
    EXPECT_EQ(seen, (std::vector<std::string>{"over"}));
}

TEST_F(Framework, PaletteLookupsChainThroughOwners) {
    // Entry 2 of the dialog palette is 0x21, entry 0x21 of the application's is 0x7F.
    auto* dialog = new TDialog(TRect(0, 0, 30, 10), "d");
    auto* view = new TPaletteView(TRect(1, 1, 5, 2), TPalette("\x02\x40", 2));
    dialog->Insert(view);
    TProgram::DeskTop->Insert(dialog);
    EXPECT_EQ(view->GetColor(1), 0x7F);
    EXPECT_EQ(view->GetColor(0x0101), 0x7F7F);
    EXPECT_EQ(view->GetColor(0), kErrorAttr);  // index 0
    EXPECT_EQ(view->GetColor(3), kErrorAttr);  // past the view's palette
    EXPECT_EQ(view->GetColor(2), kErrorAttr);  // 0x40 is past the dialog's
    EXPECT_EQ(App->GetColor(2), 0x70);
    EXPECT_EQ(App->GetColor(13), 0x1E);
    EXPECT_EQ(App->GetColor(64), kErrorAttr);
    // The standard application palettes are whole.
    EXPECT_EQ(palettes::AppColor.size(), 63u);
    EXPECT_EQ(palettes::AppBlackWhite.size(), 63u);
    EXPECT_EQ(palettes::AppMonochrome.size(), 63u);
}

TEST_F(Framework, WritesAreClippedToOwnersAndToViewsInFront) {
    auto* group = new TGroup(TRect(10, 5, 20, 8));  // desktop coordinates: screen rows 6..8
    auto* back = new TRecorder(TRect(-2, 0, 14, 3), "b", 0);
    auto* front = new TRecorder(TRect(3, 1, 6, 2), "f", 0);
    group->Insert(back);
    group->Insert(front);
    TProgram::DeskTop->Insert(group);
    back->DrawView();
    std::string row7 = RowBytes(7);
    EXPECT_EQ(row7.substr(9, 12), std::string(1, char(0xB0)) + "bbbfffbbbb" + std::string(1, char(0xB0)));
    EXPECT_EQ(RowBytes(6).substr(10, 10), "bbbbbbbbbb");
    EXPECT_EQ(AttrAt(9, 7), 0x71);  // the desktop's own background next to the group
    // A hidden view in front no longer clips.
    front->Hide();
    back->DrawView();
    EXPECT_EQ(RowBytes(7).substr(10, 10), "bbbbbbbbbb");
    // A view not inserted anywhere draws nothing.
    std::vector<uint16_t> before = TScreen::ScreenBuffer;
    TRecorder loose(TRect(0, 0, 80, 25), "x", 0);
    loose.DrawView();
    EXPECT_EQ(TScreen::ScreenBuffer, before);
}

TEST_F(Framework, ShadowsDarkenWhatLiesBehind) {
    auto* dialog = new TDialog(TRect(10, 5, 30, 10), "s");
    TProgram::DeskTop->Insert(dialog);
    // Two columns at the right from one row down, and the row below from two columns in.
    // The dialog covers screen columns 10..29 and rows 6..10.
    EXPECT_EQ(AttrAt(30, 7), kShadowAttr);
    EXPECT_EQ(AttrAt(31, 11), kShadowAttr);
    EXPECT_EQ(AttrAt(12, 11), kShadowAttr);
    EXPECT_EQ(AttrAt(30, 6), 0x71);
    EXPECT_EQ(AttrAt(11, 11), 0x71);
    EXPECT_EQ(RowBytes(7).substr(30, 2), std::string(2, char(0xB0)));  // characters kept
    TProgram::DeskTop->Delete(dialog);
    delete dialog;
    EXPECT_EQ(AttrAt(30, 7), 0x71);
}

TEST_F(Framework, DialogDraggedByItsFrame) {
    auto* dialog = new TDialog(TRect(10, 5, 30, 11), "drag");
    TProgram::DeskTop->Insert(dialog);
    dialog->Select();
    auto mouse = [](uint16_t what, int x, int y) {
        TEvent e;
        e.What = what;
        e.Mouse.Where = TPoint(x, y);
        e.Mouse.Buttons = what == evMouseUp ? 0 : mbLeftButton;
        return e;
    };
    // Press on the top line (screen row 6), move, release.
    TKeyboard::Inject(mouse(evMouseMove, 25, 9));
    TKeyboard::Inject(mouse(evMouseUp, 25, 9));
    TEvent press = mouse(evMouseDown, 20, 6);
    TProgram::DeskTop->HandleEvent(press);
    EXPECT_EQ(dialog->GetBounds(), TRect(15, 8, 35, 14));
    EXPECT_EQ(RowBytes(9).substr(15, 1), "\xC9");                      // its frame redrawn there
    EXPECT_EQ(RowBytes(6).substr(10, 5), std::string(5, char(0xB0)));  // the old place repainted
}

TEST_F(Framework, FrameColoursFollowTheDialogsState) {
    auto* dialog = new TDialog(TRect(10, 5, 30, 11), "f");
    TProgram::DeskTop->Insert(dialog);
    dialog->Select();
    // Screen row 6 is the top line: corner, close icon, line, title.
    EXPECT_EQ(AttrAt(10, 6), 0x7F);
    EXPECT_EQ(AttrAt(12, 6), 0x7A);
    EXPECT_EQ(AttrAt(14, 6), 0x7A);
    EXPECT_EQ(AttrAt(16, 6), 0x7F);
    EXPECT_EQ(AttrAt(20, 6), 0x7F);
    EXPECT_EQ(AttrAt(10, 8), 0x7F);
    dialog->Frame->SetState(sfDragging, true);
    EXPECT_EQ(AttrAt(10, 6), 0x7A);
    EXPECT_EQ(AttrAt(10, 8), 0x7A);
    dialog->Frame->SetState(sfDragging, false);
    dialog->SetState(sfActive, false);
    EXPECT_EQ(AttrAt(10, 6), 0x70);
    EXPECT_EQ(AttrAt(20, 6), 0x70);
    EXPECT_EQ(RowBytes(6).substr(12, 3), "\xC4\xC4\xC4");  // no icon on a passive frame
    TProgram::DeskTop->Delete(dialog);
    delete dialog;
}

TEST_F(Framework, ModalDialogEndsWithEscAsCancel) {
    auto* dialog = new TDialog(TRect(0, 0, 20, 6), "m");
    TEvent esc;
    esc.What = evKeyDown;
    esc.KeyDown.KeyCode = kbEsc;
    TKeyboard::Inject(esc);
    EXPECT_EQ(TProgram::DeskTop->ExecView(dialog), cmCancel);
    EXPECT_EQ(dialog->Owner, nullptr);  // taken out again
    EXPECT_EQ(App->ValidView(nullptr), nullptr);
    delete dialog;
}

}  // namespace
