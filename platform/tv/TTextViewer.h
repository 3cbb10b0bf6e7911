// Lines of coloured text, each a run of cells (character low, attribute high),
// wrapped at the view's width and scrolled by rows: the arrows step a row,
// PgUp and PgDn a page (keeping one row of the last in view), Home and End go
// to the top and the bottom, and the wheel scrolls as in the other views. A
// vertical scroll bar shows the position and moves it. Cells past a row's end
// are blank in the view's normal colour.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "platform/tv/TScroller.h"

class TTextViewer : public TScroller {
public:
    TTextViewer(const TRect& bounds, TScrollBar* vScrollBar);

    // Replaces the text: the cells of all lines one after another, and the
    // offset just past each line's last cell (so lineEnds.size() lines).
    void SetText(std::vector<uint16_t> cells, std::vector<size_t> lineEnds);
    int RowCount() const override { return int(rows_.size()); }

    void Draw() override;
    void HandleEvent(TEvent& event) override;
    void ChangeBounds(const TRect& bounds) override;
    TPalette GetPalette() const override;

private:
    struct TRow {
        size_t Start;     // cells_[Start, Start + Length)
        uint32_t Length;  // at most the width
        uint32_t Line;    // the line it belongs to
    };
    void Layout();
    bool HandleKey(uint16_t keyCode);

    std::vector<uint16_t> cells_;
    std::vector<size_t> lineEnds_;
    std::vector<TRow> rows_;
};
