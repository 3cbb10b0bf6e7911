// The list viewer (as a list box) and its scroll bar on a headless screen: keys and the wheel,
// clicks and double clicks, rows longer than the list, an empty list, and what
// the owner is told.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "platform/base/KeyCodes.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TButton.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TDialog.h"
#include "platform/tv/TListBox.h"
#include "platform/tv/TScrollBar.h"
#include "tests/support/THeadlessSession.h"
#include "tests/support/THeadlessApp.h"
#include "tests/support/ViewCells.h"

namespace {

using namespace viewcells;

// The gray dialog's list viewer and scroll bar entries in the colour palette.
enum : uint8_t { kNormal = 0x30, kFocused = 0x2F, kSelected = 0x3E, kBarPage = 0x13, kBarArrows = 0x13 };

// A list box that records each choice.
class TStringList : public TListBox {
public:
    using TListBox::TListBox;
    std::vector<int> Chosen;  // each SelectItem
    void SelectItem(int item) override {
        Chosen.push_back(item);
        TListViewer::SelectItem(item);
    }
};

// A dialog that counts what its list tells it.
class TListDialog : public TDialog {
public:
    using TDialog::TDialog;
    int FocusedMessages = 0, SelectedMessages = 0;
    void HandleEvent(TEvent& event) override {
        TDialog::HandleEvent(event);
        if (event.What == evBroadcast && event.Message.Command == cmListItemFocused) ++FocusedMessages;
        if (event.What == evBroadcast && event.Message.Command == cmListItemSelected) ++SelectedMessages;
    }
};

class App : public THeadlessApp {
public:
    App() : THeadlessApp(nullptr, nullptr, &TProgram::InitDeskTop) {}
};

class ListViewer : public ::testing::Test {
protected:
    // A 30x12 dialog at (0,0) of the desktop: the list in rows 2 to 9 (8 rows,
    // 20 columns), its scroll bar in column 22, and a button below.
    void SetUp() override {
        session_.emplace();
        app_ = std::make_unique<App>();
        Dialog = new TListDialog(TRect(0, 0, 30, 12), "List");
        Bar = new TScrollBar(TRect(22, 2, 23, 10));
        List = new TStringList(TRect(2, 2, 22, 10), Bar);
        Dialog->Insert(Bar);
        Dialog->Insert(List);
        Dialog->Insert(Button = new TButton(TRect(2, 10, 12, 12), "O~K", cmOK, bfDefault));
        TProgram::DeskTop->Insert(Dialog);
        Fill(30);
        List->Focus();
    }
    void TearDown() override {
        app_.reset();
        session_.reset();
    }
    void Fill(int n) {
        std::vector<std::string> items;
        for (int i = 0; i < n; ++i) items.push_back("item " + std::to_string(i));
        List->NewList(std::move(items));
    }
    void Pump() { app_->Pump(); }
    // Whether the list's row y shows item n.
    bool Shows(int y, int n) const { return Row(List, y).rfind(" item " + std::to_string(n) + " ", 0) == 0; }
    void Wheel(int notches, TPoint where) {
        viewcells::Wheel(notches, where);
        Pump();
    }

    TListDialog* Dialog = nullptr;
    TStringList* List = nullptr;
    TScrollBar* Bar = nullptr;
    TButton* Button = nullptr;

private:
    std::unique_ptr<App> app_;
    std::optional<THeadlessSession> session_;
};

TEST_F(ListViewer, KeysMoveTheFocusAndKeepItInView) {
    struct Case {
        const char* What;
        std::vector<uint16_t> Keys;
        int Focused, Top;
    };
    const Case cases[] = {
        {"nothing", {}, 0, 0},
        {"Down", {kbDown}, 1, 0},
        {"Up at the top stays", {kbUp}, 0, 0},
        {"Down past the last row scrolls", {kbDown, kbDown, kbDown, kbDown, kbDown, kbDown, kbDown, kbDown}, 8, 1},
        {"PgDn keeps a row of the last page", {kbPgDn}, 7, 0},
        {"PgDn twice", {kbPgDn, kbPgDn}, 14, 7},
        {"PgDn, PgUp", {kbPgDn, kbPgDn, kbPgUp}, 7, 7},
        {"End", {kbEnd}, 29, 22},
        {"End, Down stays", {kbEnd, kbDown}, 29, 22},
        {"End, Home", {kbEnd, kbHome}, 0, 0},
        {"Ctrl-PgDn, Ctrl-PgUp", {kbCtrlPgDn, kbCtrlPgUp}, 0, 0},
    };
    for (const Case& c : cases) {
        List->FocusItem(0);
        for (uint16_t k : c.Keys) App::Key(k);
        Pump();
        EXPECT_EQ(List->Focused, c.Focused) << c.What;
        EXPECT_EQ(List->TopRow(), c.Top) << c.What;
        EXPECT_EQ(Bar->Value, c.Top) << c.What;
        EXPECT_TRUE(Shows(c.Focused - c.Top, c.Focused)) << c.What;
    }
    // Keys reach the list only while it has the focus.
    Button->Focus();
    List->FocusItem(3);
    App::Key(kbDown);
    Pump();
    EXPECT_EQ(List->Focused, 3);
}

TEST_F(ListViewer, ColoursMarkTheFocusedItemAndLongRowsStopAtTheEdge) {
    std::vector<std::string> items = List->Items();
    items[2] = std::string(40, 'x') + "TAIL";
    List->NewList(items);
    List->FocusItem(1);
    EXPECT_EQ(Attr(List, 0, 0), kNormal);
    EXPECT_EQ(Attr(List, 0, 1), kFocused);
    EXPECT_EQ(Attr(List, 19, 1), kFocused);  // the bar spans the whole row
    EXPECT_EQ(Row(List, 2), " " + std::string(19, 'x'));
    EXPECT_EQ(Cell(Bar, 0, 0), uint16_t(kBarArrows << 8 | 0x1E));  // the bar is not written over
    // With the focus on the button the item stays marked, in the selected colour.
    Button->Focus();
    EXPECT_EQ(Attr(List, 0, 1), kSelected);
    EXPECT_EQ(Attr(List, 0, 0), kNormal);
}

TEST_F(ListViewer, AnEmptyListShowsItsTextAndIgnoresKeysAndClicks) {
    List->EmptyText = "The list is empty.";
    Fill(0);
    EXPECT_EQ(Row(List, 0), " The list is empty. ");
    EXPECT_EQ(Attr(List, 1, 0), kNormal);
    EXPECT_EQ(Row(List, 1), std::string(20, ' '));
    int before = Dialog->FocusedMessages;
    App::Key(kbDown);
    App::Click(At(List, 3, 0), true);
    Pump();
    EXPECT_EQ(List->Range, 0);
    EXPECT_TRUE(List->Chosen.empty());
    EXPECT_EQ(Dialog->FocusedMessages, before);
    EXPECT_EQ(Bar->MaxVal, 0);
    // Items again: the first is focused.
    Fill(3);
    EXPECT_EQ(List->Focused, 0);
    EXPECT_EQ(Attr(List, 1, 0), kFocused);
}

TEST_F(ListViewer, ClickFocusesDoubleClickChoosesAndTheOwnerHearsOfBoth) {
    Button->Focus();
    int focusedBefore = Dialog->FocusedMessages;
    App::Click(At(List, 5, 3));
    Pump();
    EXPECT_TRUE(List->GetState(sfFocused));  // the first click counts too
    EXPECT_EQ(List->Focused, 3);
    EXPECT_GT(Dialog->FocusedMessages, focusedBefore);
    EXPECT_TRUE(List->Chosen.empty());
    App::Click(At(List, 5, 4), true);
    Pump();
    EXPECT_EQ(List->Focused, 4);
    EXPECT_EQ(List->Chosen, std::vector<int>{4});
    EXPECT_EQ(Dialog->SelectedMessages, 1);
    // A drag follows the rows; below the last item nothing is focused.
    App::Mouse(evMouseDown, At(List, 2, 1));
    App::Mouse(evMouseMove, At(List, 2, 6));
    App::Mouse(evMouseUp, At(List, 2, 6));
    Pump();
    EXPECT_EQ(List->Focused, 6);
    Fill(2);
    App::Click(At(List, 2, 5));
    Pump();
    EXPECT_EQ(List->Focused, 1);
}

TEST_F(ListViewer, WheelAndScrollBarScrollWithoutMovingTheFocus) {
    struct Case {
        const char* What;
        std::function<void()> Do;
        int Top;
    };
    const Case cases[] = {
        {"wheel down", [&] { Wheel(1, At(List, 3, 3)); }, 3},
        {"wheel down twice", [&] { Wheel(2, At(List, 3, 3)); }, 6},
        {"wheel up at the top", [&] { Wheel(-1, At(List, 3, 3)); }, 0},
        {"wheel far down stops at the last page", [&] { Wheel(20, At(List, 3, 3)); }, 22},
        {"wheel over the bar", [&] { Wheel(1, At(Bar, 0, 4)); }, 3},
        {"down arrow", [&] { App::Click(At(Bar, 0, 7)); }, 1},
        {"up arrow at the top", [&] { App::Click(At(Bar, 0, 0)); }, 0},
        {"track below the thumb", [&] { App::Click(At(Bar, 0, 5)); }, 7},
    };
    for (const Case& c : cases) {
        List->FocusItem(0);
        List->ScrollTo(0);
        Pump();
        c.Do();
        Pump();
        EXPECT_EQ(List->TopRow(), c.Top) << c.What;
        EXPECT_EQ(Bar->Value, c.Top) << c.What;
        EXPECT_EQ(List->Focused, 0) << c.What;
        EXPECT_TRUE(Shows(0, c.Top)) << c.What;
    }
    // The thumb: at the top, then at the bottom of the track, dragged back to the middle.
    List->ScrollTo(0);
    EXPECT_EQ(Cell(Bar, 0, 1) & 0xFF, 0xFE);
    EXPECT_EQ(Attr(Bar, 0, 2), kBarPage);
    List->ScrollTo(22);
    EXPECT_EQ(Cell(Bar, 0, 6) & 0xFF, 0xFE);
    App::Mouse(evMouseDown, At(Bar, 0, 6));
    App::Mouse(evMouseMove, At(Bar, 0, 3));
    App::Mouse(evMouseUp, At(Bar, 0, 3));
    Pump();
    EXPECT_EQ(List->TopRow(), 9);  // row 3 of a 6-row track: 2/5 of 22
    EXPECT_TRUE(List->GetState(sfFocused));
}

}  // namespace
