/*
 * Draws the border, title and close icon of the owning window and turns presses on the top line
 * into a close command or a drag. Colours and line style follow the sfActive and sfDragging bits,
 * so SetState redraws when either is passed to it. The owner is cast to TWindow without a check,
 * so a frame belongs only in a window. Closing is indirect: a cmClose event naming the window is
 * queued.
 */
#include "platform/tv/TFrame.h"
#include <algorithm>
#include "platform/tv/Commands.h"
#include "platform/tv/TWindow.h"

TFrame::TFrame(const TRect& bounds) : TView(bounds) {
    GrowMode = gfGrowHiX | gfGrowHiY;
    EventMask |= evBroadcast;
}

void TFrame::Draw() {
    const TWindow* w = static_cast<const TWindow*>(Owner);
    // Palette entries: 1 passive frame, 2 passive title, 3 active frame,
    // 4 active title, 5 icons; a frame being dragged takes the icons' entry.
    bool dragging = State & sfDragging;
    // Dragging overrides active, so a window being moved has single lines and no icon.
    bool active = (State & sfActive) && !dragging;
    uint8_t cFrame = uint8_t(GetColor(dragging ? 5 : active ? 3 : 1));
    uint8_t cTitle = uint8_t(GetColor(dragging ? 5 : active ? 4 : 2));
    uint8_t cIcon = uint8_t(GetColor(5));
    // Box characters of code page 866.
    uint8_t tl = active ? 0xC9 : 0xDA, tr = active ? 0xBB : 0xBF, bl = active ? 0xC8 : 0xC0, br = active ? 0xBC : 0xD9,
            hz = active ? 0xCD : 0xC4, vt = active ? 0xBA : 0xB3;
    int width = Size.X;
    TDrawBuffer b;
    b.MoveChar(0, tl, cFrame, 1);
    b.MoveChar(1, hz, cFrame, std::max(0, width - 2));
    b.MoveChar(width - 1, tr, cFrame, 1);
    if (w && !w->Title.empty()) {
        // Ten columns stay free of title text. At width 20 a title of 30 characters is cut to 10
        // and starts at column 5, with blanks at 4 and 15; the icon is drawn later, so its bracket
        // wins column 4.
        int l = std::min(int(w->Title.size()), width - 10);
        if (l > 0) {
            int i = (width - l) / 2;
            b.MoveChar(i - 1, ' ', cTitle, 1);
            b.MoveStr(i, std::string_view(w->Title).substr(0, size_t(l)), cTitle);
            b.MoveChar(i + l, ' ', cTitle, 1);
        }
    }
    if (active && w && (w->Flags & wfClose) && width >= 8) {
        b.MoveStr(2, "[\xFE]", cIcon);
    }
    WriteLine(0, 0, width, 1, b);
    // The same buffer serves the next lines, so every column up to width is filled again.
    b.MoveChar(0, vt, cFrame, 1);
    b.MoveChar(1, ' ', cFrame, std::max(0, width - 2));
    b.MoveChar(width - 1, vt, cFrame, 1);
    WriteLine(0, 1, width, Size.Y - 2, b);
    b.MoveChar(0, bl, cFrame, 1);
    b.MoveChar(1, hz, cFrame, std::max(0, width - 2));
    b.MoveChar(width - 1, br, cFrame, 1);
    WriteLine(0, Size.Y - 1, width, 1, b);
}

void TFrame::HandleEvent(TEvent& event) {
    TView::HandleEvent(event);
    if (event.What != evMouseDown) return;
    TWindow* w = static_cast<TWindow*>(Owner);
    TPoint m = MakeLocal(event.Mouse.Where);
    if (m.Y != 0) return;
    // Columns 2 to 4 are where Draw puts the icon. It is not drawn on an inactive frame, where the
    // same press falls through to dragging.
    if ((State & sfActive) && (w->Flags & wfClose) && m.X >= 2 && m.X <= 4) {
        // The close icon acts when the button is released over it.
        while (MouseEvent(event, evMouseMove)) {
        }
        m = MakeLocal(event.Mouse.Where);
        if (m.Y == 0 && m.X >= 2 && m.X <= 4) {
            event.What = evCommand;
            event.Message.Command = cmClose;
            event.Message.InfoPtr = Owner;
            PutEvent(event);
        }
        // The press is used up even when the button was released elsewhere and no command was
        // queued.
        ClearEvent(event);
    } else if (w->Flags & wfMove) {
        w->DragWindow(event, dmDragMove);
        ClearEvent(event);
    }
}

void TFrame::SetState(uint16_t aState, bool enable) {
    TView::SetState(aState, enable);
    if (aState & (sfActive | sfDragging)) DrawView();
}

TPalette TFrame::GetPalette() const { return palettes::Frame; }
