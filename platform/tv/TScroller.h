// A view of rows that scroll vertically under a scroll bar: the row shown at
// the top moves with the mouse wheel and with the bar, always inside the rows,
// and the bar shows where it is (a click on the bar gives the view the focus).
// What the rows are, and what the keys and clicks do, is the deriving view's.
#pragma once
#include <algorithm>
#include "platform/tv/TView.h"

class TScrollBar;

class TScroller : public TView {
public:
    TScroller(const TRect& bounds, TScrollBar* vScrollBar);

    TScrollBar* VScrollBar;

    // The row shown at the top.
    int TopRow() const { return top_; }
    // Shows row at the top, as far as the rows allow.
    void ScrollTo(int row);
    // How many rows there are.
    virtual int RowCount() const = 0;

    void HandleEvent(TEvent& event) override;

protected:
    int MaxTop() const { return std::max(RowCount() - Size.Y, 0); }
    // The top row kept inside the rows, the bar told; no drawing.
    void SetTop(int row);

private:
    int top_ = 0;
};
