/*
 * Wraps lines of character cells to the view's width and scrolls through the resulting rows.
 * Layout turns the cells and line ends into rows_, each with a start, a length and a line number,
 * and Draw copies cells from there. The rows must be rebuilt when the text or the width changes,
 * and before SetTop, whose clamp depends on how many there are.
 */
#include "platform/tv/TTextViewer.h"
#include <algorithm>
#include "platform/base/KeyCodes.h"

TTextViewer::TTextViewer(const TRect& bounds, TScrollBar* vScrollBar) : TScroller(bounds, vScrollBar) {
    Options |= ofSelectable | ofFirstClick;
    GrowMode = gfGrowHiX | gfGrowHiY;
}

TPalette TTextViewer::GetPalette() const { return palettes::TextViewer; }

void TTextViewer::SetText(std::vector<uint16_t> cells, std::vector<size_t> lineEnds) {
    cells_ = std::move(cells);
    lineEnds_ = std::move(lineEnds);
    Layout();
    SetTop(0);
    DrawView();
}

// Each line takes as many rows as its cells need at this width, an empty line one.
void TTextViewer::Layout() {
    rows_.clear();
    // A width of at least 1 makes the loop below advance even in a view without columns.
    size_t width = size_t(std::max(Size.X, 1)), start = 0;
    uint32_t line = 0;
    for (size_t end : lineEnds_) {
        // Keeps the ends in rising order and inside the cells, whatever the caller passed.
        end = std::clamp(end, start, cells_.size());
        // The test comes last so that an empty line still gets its row. At width 10 a line of 25
        // cells gives rows of 10, 10 and 5, and one of 20 gives just two.
        do {
            size_t stop = std::min(start + width, end);
            rows_.push_back({start, uint32_t(stop - start), line});
            start = stop;
        } while (start < end);
        ++line;
    }
}

void TTextViewer::ChangeBounds(const TRect& bounds) {
    // What the top row shows stays in view: the row of its line that holds its
    // first cell, in the new wrapping.
    bool rewrap = bounds.B.X - bounds.A.X != Size.X;
    // Copied, not referenced, because Layout rebuilds rows_ below.
    TRow anchor = TopRow() < RowCount() ? rows_[size_t(TopRow())] : TRow{0, 0, 0};
    SetBounds(bounds);
    int top = TopRow();
    if (rewrap) {
        Layout();
        auto it = std::lower_bound(rows_.begin(), rows_.end(), anchor.Line,
                                   [](const TRow& r, uint32_t line) { return r.Line < line; });
        // Moves on from the line's first row while the next one still starts at or before the
        // anchor. For an anchor at cell 20 of a first line rewrapped to width 8, rows start at 0,
        // 8, 16 and 24, and it stops at 16.
        while (it != rows_.end() && it + 1 != rows_.end() && (it + 1)->Line == anchor.Line &&
               (it + 1)->Start <= anchor.Start)
            ++it;
        top = int(it - rows_.begin());
    }
    // Needed even at the same width: a new height changes the last possible top row and the bar's
    // page.
    SetTop(top);
    DrawView();
}

void TTextViewer::Draw() {
    uint8_t normal = uint8_t(GetColor(1));
    for (int y = 0; y < Size.Y; ++y) {
        TDrawBuffer b;
        b.MoveChar(0, ' ', normal, Size.X);
        size_t row = size_t(TopRow()) + size_t(y);
        if (row < rows_.size()) {
            const TRow& r = rows_[row];
            // The view may be wider than a draw buffer, so the copy is held to the smaller of the
            // two.
            int n = std::min(int(r.Length), std::min(Size.X, TDrawBuffer::kMaxWidth));
            std::copy_n(cells_.data() + r.Start, n, b.Cells);
        }
        WriteLine(0, y, Size.X, 1, b);
    }
}

// Returns true for a scrolling key even when the text can't move further, so the key is used up
// here.
bool TTextViewer::HandleKey(uint16_t keyCode) {
    const int page = std::max(Size.Y - 1, 1);
    switch (keyCode) {
        case kbUp: ScrollTo(TopRow() - 1); return true;
        case kbDown: ScrollTo(TopRow() + 1); return true;
        case kbPgUp: ScrollTo(TopRow() - page); return true;
        case kbPgDn: ScrollTo(TopRow() + page); return true;
        case kbHome:
        case kbCtrlHome:
        case kbCtrlPgUp: ScrollTo(0); return true;
        case kbEnd:
        case kbCtrlEnd:
        case kbCtrlPgDn: ScrollTo(MaxTop()); return true;
        default: return false;
    }
}

void TTextViewer::HandleEvent(TEvent& event) {
    TScroller::HandleEvent(event);
    // Nothing is selected by the mouse: the press is followed to its release and then cleared.
    if (event.What == evMouseDown) {
        while (MouseEvent(event, evMouseMove)) {
        }
        ClearEvent(event);
    } else if (event.What == evKeyDown && (State & sfFocused) && HandleKey(event.KeyDown.KeyCode)) {
        ClearEvent(event);
    }
}
