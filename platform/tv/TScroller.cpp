/*
 * Keeps top_ and the bar's Value in step in both directions. A scroll sets top_ and then the bar,
 * whose broadcast comes back as ScrollTo with the same row and so changes nothing more.
 */
#include "platform/tv/TScroller.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TScrollBar.h"

TScroller::TScroller(const TRect& bounds, TScrollBar* vScrollBar) : TView(bounds), VScrollBar(vScrollBar) {
    EventMask |= evBroadcast | evMouseWheel;
}

void TScroller::SetTop(int row) {
    top_ = std::clamp(row, 0, MaxTop());
    // A page is one row less than the view, so one row stays in sight as context.
    if (VScrollBar) VScrollBar->SetParams(top_, 0, MaxTop(), std::max(Size.Y - 1, 1), 1);
}

void TScroller::ScrollTo(int row) {
    int before = top_;
    SetTop(row);
    if (top_ != before) DrawView();
}

void TScroller::HandleEvent(TEvent& event) {
    TView::HandleEvent(event);
    if (event.What == evMouseWheel) {
        ScrollTo(top_ + event.Mouse.Wheel * kWheelRows);
        // InfoPtr names the sending bar, so broadcasts from other bars of the same owner are
        // ignored.
        ClearEvent(event);
    } else if (event.What == evBroadcast && VScrollBar && event.Message.InfoPtr == VScrollBar) {
        if (event.Message.Command == cmScrollBarChanged)
            ScrollTo(VScrollBar->Value);
        else if (event.Message.Command == cmScrollBarClicked)
            Select();
    }
}
