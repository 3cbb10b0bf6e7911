// A column of items, one a row, with a focused item that the keys and the mouse
// move, under a vertical scroll bar that shows (and moves) which rows are in
// view. What an item says comes from GetText; a row longer than the view is
// cut at its right edge. A click focuses the item under the mouse, a double
// click chooses it (SelectItem), the wheel scrolls without moving the focus.
// The owner hears of each new focused item (cmListItemFocused) and of each
// choice (cmListItemSelected).
#pragma once
#include <string>
#include "platform/tv/TScroller.h"

class TListViewer : public TScroller {
public:
    TListViewer(const TRect& bounds, TScrollBar* vScrollBar);

    int Range = 0;    // items
    int Focused = 0;  // meaningful while Range > 0
    // Shown in the first row while there are no items.
    std::string EmptyText;

    // The item's text (code page 866), at most maxLen characters wanted.
    virtual std::string GetText(int item, int maxLen) = 0;
    virtual void FocusItem(int item);
    virtual void SelectItem(int item);
    // A new number of items: the focus stays on its item where it can.
    void SetRange(int range);
    int RowCount() const override { return Range; }

    void Draw() override;
    void HandleEvent(TEvent& event) override;
    void SetState(uint16_t aState, bool enable) override;
    void ChangeBounds(const TRect& bounds) override;
    TPalette GetPalette() const override;

private:
    int ItemAt(TPoint local) const;  // -1 where no item is
    bool HandleKey(uint16_t keyCode);
};
