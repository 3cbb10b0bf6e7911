/*
 * Lays out a list dialog and keeps the lines under the list in step with the focused row. The
 * deriving dialog fills it through SetRows; after that, broadcasts from the list lead to
 * ShowDetail or Chosen, which ask the deriving class by item number. A deriving class must
 * therefore have its records in place, in row order, before it calls SetRows.
 */
#include "app/TListDialog.h"
#include <algorithm>
#include "app/ListText.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TButton.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TListBox.h"
#include "platform/tv/TProgram.h"
#include "platform/tv/TScrollBar.h"
#include "platform/tv/TStaticText.h"

namespace {
constexpr int kDetailRows = 2, kButtonGap = 2;

// Two columns in from the frame's edge on each side, the desktop's size less a
// margin, within limits that keep the layout whole.
TRect DialogBounds() {
    // Without a desktop an 80 by 23 one is assumed, which gives a dialog of 78 by 21.
    TPoint desk = TProgram::DeskTop ? TProgram::DeskTop->Size : TPoint(80, 23);
    int width = std::clamp(desk.X - 2, 60, 132), height = std::clamp(desk.Y - 2, 16, 50);
    return TRect(0, 0, width, height);
}

// CStrLen leaves out the tildes: "~R~estore" is 7 wide and gets 11 columns, "~V~iew" would get 8
// and is raised to 10.
int ButtonWidth(const char* title) { return std::max(CStrLen(title) + 4, 10); }
}  // namespace

TListDialog::TListDialog(std::string_view title, const std::vector<TButtonSpec>& buttons)
    : TDialog(DialogBounds(), title) {
    Options |= ofCentered;
    // With h = 21 the list takes rows 2 to 13, the detail 15 and 16, the buttons 18 and 19; the
    // lower limit of 16 in DialogBounds keeps these from overlapping.
    const int w = Size.X, h = Size.Y;
    Insert(Columns = new TStaticText(TRect(3, 1, w - 3, 2), ""));
    Bar = new TScrollBar(TRect(w - 3, 2, w - 2, h - 7));
    Insert(Bar);
    Insert(List = new TListBox(TRect(2, 2, w - 3, h - 7), Bar));
    Insert(Detail = new TStaticText(TRect(3, h - 6, w - 3, h - 6 + kDetailRows), ""));
    // Starting one gap below zero cancels the gap counted after the last button. Widths 11, 10 and
    // 10 make 35, so in 78 columns the first button starts at 21.
    int total = -kButtonGap;
    for (const TButtonSpec& b : buttons) total += ButtonWidth(b.Title) + kButtonGap;
    int x = (w - total) / 2;
    for (const TButtonSpec& b : buttons) {
        Insert(new TButton(TRect(x, h - 3, x + ButtonWidth(b.Title), h - 1), b.Title, b.Command, b.Flags));
        x += ButtonWidth(b.Title) + kButtonGap;
    }
    List->Select();
}

// A blank column on each side of the text: the rows never touch the scroll bar.
int TListDialog::RowWidth() const { return std::max(List->Size.X - 2, 0); }

void TListDialog::SetRows(std::vector<std::string> rows, std::string columns, std::string emptyText) {
    Columns->Text = std::move(columns);
    Columns->DrawView();
    List->EmptyText = std::move(emptyText);
    List->NewList(std::move(rows));
    // Comes after NewList because it reads the new range and focus. It also calls the virtual
    // DetailOf, so SetRows belongs in a deriving constructor, not in this class's own.
    ShowDetail();
}

void TListDialog::ShowDetail() {
    Detail->Text = List->Range > 0 ? FitRows(DetailOf(List->Focused), Detail->Size.X, Detail->Size.Y) : "";
    Detail->DrawView();
}

void TListDialog::HandleEvent(TEvent& event) {
    TDialog::HandleEvent(event);
    // InfoPtr names the sender, so broadcasts of other lists are passed over.
    if (event.What != evBroadcast || event.Message.InfoPtr != List) return;
    if (event.Message.Command == cmListItemFocused) {
        ShowDetail();
    } else if (event.Message.Command == cmListItemSelected) {
        // Cleared first, because Chosen may run a modal view of its own and replace the rows.
        ClearEvent(event);
        if (List->Range > 0) Chosen(List->Focused);
    }
}
