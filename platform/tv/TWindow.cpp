/*
 * Wraps a group in a frame and carries out the commands that move, resize, zoom and close it.
 * HandleEvent offers an event to the group first and acts on what comes back unused. SetState ties
 * the window commands to being selected, within what Flags allows. Zoom and DragWindow both take
 * their bounds from SizeLimits.
 */
#include "platform/tv/TWindow.h"
#include "platform/tv/Commands.h"
#include "platform/base/KeyCodes.h"

TWindow::TWindow(const TRect& bounds, std::string_view title, int16_t number)
    : TGroup(bounds), ZoomRect(GetBounds()), Number(number), Title(title) {
    State |= sfShadow;
    Options |= ofSelectable | ofTopSelect;
    GrowMode = gfGrowAll | gfGrowRel;
    Frame = InitFrame(GetExtent());
    Insert(Frame);
}

TFrame* TWindow::InitFrame(TRect r) { return new TFrame(r); }

TPalette TWindow::GetPalette() const {
    switch (Palette) {
        case wpCyanWindow: return palettes::CyanWindow;
        case wpGrayWindow: return palettes::GrayWindow;
        default: return palettes::BlueWindow;
    }
}

void TWindow::Close() {
    // Deletes the object, so a caller must not touch the window after a Close that succeeds.
    if (Valid(cmClose)) delete this;
}

void TWindow::Zoom() {
    TPoint minSize, maxSize;
    SizeLimits(minSize, maxSize);
    // The size alone decides: a window of 40 by 10 in an owner of 80 by 23 saves its bounds and
    // fills the owner, and at full size it goes back to ZoomRect.
    if (!(Size == maxSize)) {
        ZoomRect = GetBounds();
        TRect r(0, 0, maxSize.X, maxSize.Y);
        Locate(r);
    } else {
        Locate(ZoomRect);
    }
}

void TWindow::DragWindow(TEvent& event, uint8_t mode) {
    if (!Owner) return;
    TPoint minSize, maxSize;
    SizeLimits(minSize, maxSize);
    DragView(event, uint8_t(DragMode | mode), Owner->GetExtent(), minSize, maxSize);
}

void TWindow::HandleEvent(TEvent& event) {
    TGroup::HandleEvent(event);
    if (event.What == evCommand) {
        switch (event.Message.Command) {
            case cmResize:
                if (Flags & (wfMove | wfGrow)) {
                    DragWindow(event, uint8_t(Flags & (wfMove | wfGrow)));
                    // DragView has fetched other events into this one, so it is cleared whatever
                    // it now holds.
                    ClearEvent(event);
                }
                break;
            case cmClose:
                if ((Flags & wfClose) && (!event.Message.InfoPtr || event.Message.InfoPtr == this)) {
                    // Cleared before Close, since this window may no longer exist afterwards.
                    ClearEvent(event);
                    if (!(State & sfModal))
                        Close();
                    else {
                        // A modal window is not deleted here; it queues cmCancel instead and then
                        // clears its own copy.
                        event.What = evCommand;
                        event.Message.Command = cmCancel;
                        PutEvent(event);
                        ClearEvent(event);
                    }
                }
                break;
            case cmZoom:
                if ((Flags & wfZoom) && (!event.Message.InfoPtr || event.Message.InfoPtr == this)) {
                    Zoom();
                    ClearEvent(event);
                }
                break;
            default: break;
        }
    } else if (event.What == evKeyDown) {
        if (event.KeyDown.KeyCode == kbTab) {
            FocusNext(true);
            ClearEvent(event);
        } else if (event.KeyDown.KeyCode == kbShiftTab) {
            FocusNext(false);
            ClearEvent(event);
        }
    } else if (event.What == evBroadcast && event.Message.Command == cmSelectWindowNum &&
               event.Message.InfoPtr == reinterpret_cast<void*>(intptr_t(Number)) && (Options & ofSelectable)) {
        // InfoPtr carries the window number itself, cast to a pointer, not an address.
        Select();
        ClearEvent(event);
    }
}

void TWindow::SetState(uint16_t aState, bool enable) {
    TGroup::SetState(aState, enable);
    if (aState & sfSelected) {
        // sfActive lacks the sfSelected bit, so this nested call does not come back here.
        SetState(sfActive, enable);
        if (Frame) Frame->SetState(sfActive, enable);
        auto set = [&](uint16_t cmd, bool on) {
            if (enable && on)
                EnableCommand(cmd);
            else
                DisableCommand(cmd);
        };
        set(cmNext, true);
        set(cmPrev, true);
        set(cmResize, (Flags & (wfGrow | wfMove)) != 0);
        set(cmClose, (Flags & wfClose) != 0);
        set(cmZoom, (Flags & wfZoom) != 0);
    }
}

void TWindow::SizeLimits(TPoint& min, TPoint& max) {
    TView::SizeLimits(min, max);
    min = TPoint(16, 6);
}
