/*
 * Lays items out down each column and then rightward, and turns keys and clicks into calls of the
 * virtual Mark, Press and MovedTo, which do nothing here and are filled in by a subclass. Rows and
 * Column define the layout for both DrawBox and FindSel, so drawing and hit testing agree only
 * while they share them. A choice sets Sel first, then calls MovedTo and Press, and redraws last,
 * so the picture shows whatever those calls did to Value.
 */
#include "platform/tv/TCluster.h"
#include <algorithm>
#include <cstring>
#include "platform/base/KeyCodes.h"
#include "platform/tv/HotKey.h"
#include "platform/tv/TGroup.h"

TCluster::TCluster(const TRect& bounds, std::vector<std::string> items) : TView(bounds), Strings(std::move(items)) {
    // The pre-process and post-process options let the group offer keys here without the focus,
    // which the hot keys in HandleEvent depend on.
    Options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
    ShowCursor();
}

TPalette TCluster::GetPalette() const { return palettes::Cluster; }

bool TCluster::Mark(int) { return false; }
void TCluster::Press(int) {}
void TCluster::MovedTo(int) {}

size_t TCluster::DataSize() { return sizeof(Value); }
// The record is the raw four bytes of Value, so rec needs no alignment but must hold DataSize()
// bytes.
void TCluster::GetData(void* rec) { std::memcpy(rec, &Value, sizeof(Value)); }
void TCluster::SetData(const void* rec) {
    std::memcpy(&Value, rec, sizeof(Value));
    DrawView();
}

int TCluster::Column(int item) const {
    // Each column is as wide as its longest item plus the icon and a gap.
    int rows = Rows(), x = 0;
    // Adds up only the columns wholly before item. With 2 rows and text lengths 3, 5 and 4, item 2
    // starts at 5 + 6 = 11.
    for (int first = 0; first + rows <= item; first += rows) {
        int width = 0;
        for (int i = first; i < first + rows && i < Count(); ++i) width = std::max(width, CStrLen(Strings[size_t(i)]));
        x += width + 6;
    }
    return x;
}

int TCluster::FindSel(TPoint p) const {
    if (!GetExtent().Contains(p)) return -1;
    // A point in the gap counts for the column on its left. With 2 rows and 3 items, row 1 of the
    // second column gives item 3, which does not exist, so the result is -1.
    int rows = Rows(), first = 0;
    while (first + rows < Count() && p.X >= Column(first + rows)) first += rows;
    int item = first + p.Y;
    return item < Count() ? item : -1;
}

void TCluster::DrawBox(std::string_view icon, std::string_view marks) {
    // In each pair the low byte colours plain text and the high byte the part between tildes; the
    // disabled pair uses one entry for both, so hot letters do not stand out.
    TAttrPair cNorm = GetColor(0x0301), cSel = GetColor(0x0402), cDis = GetColor(0x0505);
    bool focused = (State & sfFocused) != 0, disabled = (State & sfDisabled) != 0;
    int rows = Rows();
    for (int y = 0; y < Size.Y; ++y) {
        TDrawBuffer b;
        b.MoveChar(0, ' ', uint8_t(cNorm), Size.X);
        for (int item = y; item < Count(); item += rows) {
            TAttrPair color = disabled ? cDis : (focused && item == Sel) ? cSel : cNorm;
            int x = Column(item);
            // Column grows with item, so the later columns of this row lie outside too.
            if (x >= Size.X) break;
            b.MoveStr(x, icon, uint8_t(color));
            if (icon.size() > 2 && !marks.empty()) {
                // The index is capped so that a marks string shorter than the value of Mark still
                // gives its last character.
                size_t m = std::min(size_t(Mark(item) ? 1 : 0), marks.size() - 1);
                b.PutChar(x + 2, uint8_t(marks[m]));
            }
            b.MoveCStr(x + int(icon.size()), Strings[size_t(item)], color);
        }
        WriteLine(0, y, Size.X, 1, b);
    }
    // Two cells in is the mark itself, the character at icon[2].
    if (Sel >= 0 && Sel < Count()) SetCursor(Column(Sel) + 2, Sel % rows);
}

void TCluster::SetState(uint16_t aState, bool enable) {
    TView::SetState(aState, enable);
    if (aState & (sfSelected | sfFocused | sfActive | sfDisabled)) DrawView();
}

void TCluster::MoveSel(int item) {
    if (item < 0 || item >= Count()) return;
    Sel = item;
    MovedTo(Sel);
    DrawView();
}

void TCluster::HandleEvent(TEvent& event) {
    TView::HandleEvent(event);
    if (State & sfDisabled) return;
    if (event.What == evMouseDown) {
        // An item is pressed when the button is released over the item it went down on.
        int item = FindSel(MakeLocal(event.Mouse.Where));
        while (MouseEvent(event, evMouseMove)) {
        }
        if (item >= 0 && FindSel(MakeLocal(event.Mouse.Where)) == item) {
            Sel = item;
            MovedTo(Sel);
            Press(Sel);
            DrawView();
        }
        ClearEvent(event);
        return;
    }
    // An empty cluster leaves keys alone; the wrapping below needs at least one item.
    if (event.What != evKeyDown || Count() == 0) return;
    bool focused = (State & sfFocused) != 0;
    int rows = Rows(), n = Count();
    switch (event.KeyDown.KeyCode) {
        case kbUp:
            // Unfocused clusters see keys as well, so arrows must be left for the view that has
            // the focus.
            if (!focused) return;
            MoveSel(Sel > 0 ? Sel - 1 : n - 1);
            ClearEvent(event);
            return;
        case kbDown:
            if (!focused) return;
            MoveSel(Sel + 1 < n ? Sel + 1 : 0);
            ClearEvent(event);
            return;
        case kbRight: {
            if (!focused) return;
            // The same row of the next column, or the next row of the first column.
            int s = Sel + rows;
            // With 5 items in 2 rows, item 3 goes to 0 and item 4 goes to 1.
            if (s >= n) {
                s = Sel % rows + 1;
                if (s >= rows || s >= n) s = 0;
            }
            MoveSel(s);
            ClearEvent(event);
            return;
        }
        case kbLeft: {
            if (!focused) return;
            // The same row of the previous column, or the previous row of the last column.
            int s = Sel - rows;
            // With 5 items in 2 rows, item 0 goes to 3 and item 1 goes to 4. The last check
            // matters when the column is short: 2 items in 4 rows take item 0 to row 3, which is
            // cut to item 1.
            if (s < 0) {
                int row = (Sel % rows + rows - 1) % rows;
                s = row;
                while (s + rows < n) s += rows;
                if (s >= n) s = n - 1;
            }
            MoveSel(s);
            ClearEvent(event);
            return;
        }
        default: break;
    }
    // A bare letter counts in the focused cluster, and in any other once the
    // focused control has let it pass.
    bool plain = focused || (Owner && Owner->Phase == phPostProcess);
    for (int i = 0; i < n; ++i) {
        uint8_t hot = HotKey(Strings[size_t(i)]);
        if (IsAltHotKey(event.KeyDown, hot) || (plain && IsPlainHotKey(event.KeyDown, hot))) {
            // If the focus is refused, the item is not pressed, yet the key is still used up.
            if (Focus()) {
                Sel = i;
                MovedTo(Sel);
                Press(Sel);
                DrawView();
            }
            ClearEvent(event);
            return;
        }
    }
    if (focused && event.KeyDown.CharCode() == ' ') {
        if (Sel >= 0 && Sel < n) Press(Sel);
        DrawView();
        ClearEvent(event);
    }
}
