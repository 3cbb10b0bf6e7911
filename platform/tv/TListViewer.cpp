/*
 * Shows a scrolling column of items and moves a focused item through it. Keys, clicks and drags
 * all end in FocusItem, which clamps the index, scrolls it into view, redraws and tells the owner.
 * SetRange must follow each change in the number of items, since drawing, hit testing and keys
 * rely on Range.
 */
#include "platform/tv/TListViewer.h"
#include <algorithm>
#include "platform/base/KeyCodes.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TGroup.h"

TListViewer::TListViewer(const TRect& bounds, TScrollBar* vScrollBar) : TScroller(bounds, vScrollBar) {
    Options |= ofSelectable | ofFirstClick;
    SetTop(0);
}

TPalette TListViewer::GetPalette() const { return palettes::ListViewer; }

void TListViewer::FocusItem(int item) {
    if (Range <= 0) return;
    Focused = std::clamp(item, 0, Range - 1);
    // Scrolls no further than needed: with 5 rows and top 2, focusing item 9 gives top 5, so rows
    // 5 to 9 show.
    int top = TopRow();
    if (Focused < top) top = Focused;
    if (Focused >= top + Size.Y) top = Focused - Size.Y + 1;
    SetTop(top);
    DrawView();
    Message(Owner, evBroadcast, cmListItemFocused, this);
}

void TListViewer::SelectItem(int) { Message(Owner, evBroadcast, cmListItemSelected, this); }

void TListViewer::SetRange(int range) {
    Range = std::max(range, 0);
    SetTop(TopRow());
    // A shorter list pulls the focus to its last item: 9 becomes 3 when 4 items remain. FocusItem
    // returns at once on an empty list, so the other branch resets, redraws and notifies by
    // itself.
    if (Range > 0)
        FocusItem(std::min(Focused, Range - 1));
    else {
        Focused = 0;
        DrawView();
        Message(Owner, evBroadcast, cmListItemFocused, this);
    }
}

void TListViewer::ChangeBounds(const TRect& bounds) {
    SetBounds(bounds);
    SetTop(TopRow());
    DrawView();
}

void TListViewer::SetState(uint16_t aState, bool enable) {
    TView::SetState(aState, enable);
    if (aState & (sfSelected | sfActive | sfFocused)) DrawView();
}

void TListViewer::Draw() {
    bool active = (State & sfActive) != 0, focused = (State & sfFocused) != 0;
    uint8_t normal = uint8_t(GetColor(active ? 1 : 2));
    // The focused item stays marked while the focus is on another control.
    uint8_t marked = uint8_t(GetColor(focused ? 3 : 4));
    // Column 0 stays blank, so a view 20 wide has 19 columns for text.
    int width = std::max(Size.X - 1, 0);
    for (int y = 0; y < Size.Y; ++y) {
        int item = TopRow() + y;
        TDrawBuffer b;
        uint8_t color = item < Range && item == Focused ? marked : normal;
        b.MoveChar(0, ' ', color, Size.X);
        if (item < Range) {
            std::string text = GetText(item, width);
            // Cut again here because an override of GetText may return more than it was asked for.
            b.MoveStr(1, std::string_view(text).substr(0, size_t(width)), color);
        } else if (Range == 0 && y == 0) {
            b.MoveStr(1, std::string_view(EmptyText).substr(0, size_t(width)), normal);
        }
        WriteLine(0, y, Size.X, 1, b);
    }
    SetCursor(1, Range > 0 ? Focused - TopRow() : 0);
}

int TListViewer::ItemAt(TPoint local) const {
    if (!GetExtent().Contains(local)) return -1;
    // With top row 10, a click on row 3 means item 13, or none if Range is 13 or less.
    int item = TopRow() + local.Y;
    return item < Range ? item : -1;
}

bool TListViewer::HandleKey(uint16_t keyCode) {
    if (Range <= 0) return false;
    // One row less than the height, so a page step in a 10-row view moves by 9; at least 1, so
    // that the keys still move in a one-row view.
    const int page = std::max(Size.Y - 1, 1);
    switch (keyCode) {
        case kbUp: FocusItem(Focused - 1); return true;
        case kbDown: FocusItem(Focused + 1); return true;
        case kbPgUp: FocusItem(Focused - page); return true;
        case kbPgDn: FocusItem(Focused + page); return true;
        case kbHome:
        case kbCtrlPgUp: FocusItem(0); return true;
        case kbEnd:
        case kbCtrlPgDn: FocusItem(Range - 1); return true;
        default: return false;
    }
}

void TListViewer::HandleEvent(TEvent& event) {
    TScroller::HandleEvent(event);
    switch (event.What) {
        case evMouseDown: {
            int item = ItemAt(MakeLocal(event.Mouse.Where));
            if (item >= 0) {
                FocusItem(item);
                if (event.Mouse.Double) {
                    // Released first, so that whatever the choice opens starts afresh.
                    while (MouseEvent(event, evMouseMove)) {
                    }
                    ClearEvent(event);
                    // Chooses the item that was pressed, wherever the mouse was released.
                    SelectItem(item);
                    return;
                }
            }
            // A drag moves the focus along the rows it passes.
            while (MouseEvent(event, evMouseMove)) {
                // Outside the view or below the last item this is -1, and the focus stays where it
                // was.
                int at = ItemAt(MakeLocal(event.Mouse.Where));
                if (at >= 0 && at != Focused) FocusItem(at);
            }
            ClearEvent(event);
            break;
        }
        case evKeyDown:
            if ((State & sfFocused) && HandleKey(event.KeyDown.KeyCode)) ClearEvent(event);
            break;
        default: break;
    }
}
