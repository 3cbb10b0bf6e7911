// Lines of coloured text, each a run of cells (character low, attribute high),
// wrapped at the view's width and scrolled by rows: the arrows step a row,
// PgUp and PgDn a page (keeping one row of the last in view), Home and End go
// to the top and the bottom, and the wheel scrolls as in the other views. A
// vertical scroll bar shows the position and moves it. Cells past a row's end
// are blank in the view's normal colour.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>
#include "platform/tv/TView.h"

class TScrollBar;

class TTextViewer : public TView {
public:
    TTextViewer(const TRect& bounds, TScrollBar* vScrollBar);

    TScrollBar* VScrollBar;

    // Replaces the text: the cells of all lines one after another, and the
    // offset just past each line's last cell (so lineEnds.size() lines).
    void SetText(std::vector<uint16_t> cells, std::vector<size_t> lineEnds);
    int RowCount() const { return int(rows_.size()); }
    int TopRow() const { return top_; }
    // The row shown at the top, kept inside the text.
    void ScrollTo(int row);

    void Draw() override;
    void HandleEvent(TEvent& event) override;
    void ChangeBounds(const TRect& bounds) override;
    TPalette GetPalette() const override;

private:
    struct TRow {
        size_t Start, End;  // cells_[Start, End)
    };
    void Layout();
    int MaxTop() const { return std::max(RowCount() - Size.Y, 0); }
    bool HandleKey(uint16_t keyCode);
    void UpdateScrollBar();

    std::vector<uint16_t> cells_;
    std::vector<size_t> lineEnds_;
    std::vector<TRow> rows_;
    int top_ = 0;
};
