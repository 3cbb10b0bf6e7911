/*
 * Maps a range of values onto the track between two arrow cells and back, and turns clicks, drags
 * and the wheel into new values. Changes made here go through SetParams, which clamps, redraws and
 * broadcasts only if Value moved. An owner may therefore answer the broadcast by setting the same
 * value again without starting an endless exchange.
 */
#include "platform/tv/TScrollBar.h"
#include <algorithm>
#include "platform/tv/Commands.h"
#include "platform/tv/TGroup.h"

namespace {
// Code page 866: the arrows, the shaded track and the thumb.
constexpr uint8_t kUpArrow = 0x1E, kDownArrow = 0x1F, kTrack = 0xB1, kThumb = 0xFE;
}  // namespace

TScrollBar::TScrollBar(const TRect& bounds) : TView(bounds) {
    GrowMode = gfGrowLoX | gfGrowHiX | gfGrowHiY;
    EventMask |= evMouseWheel;
}

TPalette TScrollBar::GetPalette() const { return palettes::ScrollBar; }

// Rounds to the nearest row. With 12 rows the track is 10, and 50 in 0 to 100 gives 1 + (50 * 9 +
// 50) / 100 = row 6. The product is taken in long long so that large ranges don't overflow, and an
// empty range returns early since span would be zero.
int TScrollBar::ThumbRow() const {
    int track = Size.Y - 2;
    if (track <= 1 || MaxVal <= MinVal) return 1;
    long long span = MaxVal - MinVal;
    return 1 + int(((long long)(Value - MinVal) * (track - 1) + span / 2) / span);
}

// The inverse of ThumbRow, as near as rows allow: in the same bar row 6 gives (5 * 100 + 4) / 9 =
// 56. Rows off the track are clamped, so a drag past an end stays at MinVal or MaxVal.
int TScrollBar::ValueAtRow(int row) const {
    int track = Size.Y - 2;
    if (track <= 1) return MinVal;
    long long span = MaxVal - MinVal, steps = track - 1;
    int at = std::clamp(row - 1, 0, track - 1);
    return MinVal + int((at * span + steps / 2) / steps);
}

void TScrollBar::Draw() {
    uint8_t page = uint8_t(GetColor(1)), arrows = uint8_t(GetColor(2)), thumb = uint8_t(GetColor(3));
    int thumbRow = ThumbRow();
    for (int y = 0; y < Size.Y; ++y) {
        TDrawBuffer b;
        if (y == 0)
            b.MoveChar(0, kUpArrow, arrows, Size.X);
        else if (y == Size.Y - 1)
            b.MoveChar(0, kDownArrow, arrows, Size.X);
        else if (y == thumbRow)
            b.MoveChar(0, kThumb, thumb, Size.X);
        else
            b.MoveChar(0, kTrack, page, Size.X);
        WriteLine(0, y, Size.X, 1, b);
    }
}

void TScrollBar::SetParams(int value, int min, int max, int pgStep, int arStep) {
    max = std::max(max, min);
    value = std::clamp(value, min, max);
    bool moved = value != Value;
    bool redraw = moved || min != MinVal || max != MaxVal;
    Value = value;
    MinVal = min;
    MaxVal = max;
    PgStep = pgStep;
    ArStep = arStep;
    if (redraw) DrawView();
    // Comes after the fields are stored, because listeners read Value during the broadcast.
    if (moved) ScrollDraw();
}

void TScrollBar::ScrollDraw() { Message(Owner, evBroadcast, cmScrollBarChanged, this); }

void TScrollBar::HandleEvent(TEvent& event) {
    TView::HandleEvent(event);
    if (event.What == evMouseWheel) {
        SetValue(Value + event.Mouse.Wheel * kWheelRows * ArStep);
        ClearEvent(event);
        return;
    }
    if (event.What != evMouseDown) return;
    // Sent before the value changes, so that the served view can take the focus first.
    Message(Owner, evBroadcast, cmScrollBarClicked, this);
    int y = MakeLocal(event.Mouse.Where).Y, thumb = ThumbRow();
    if (y > 0 && y < Size.Y - 1 && y == thumb) {
        // The thumb follows the mouse until the button is released.
        do {
            SetValue(ValueAtRow(MakeLocal(event.Mouse.Where).Y));
        } while (MouseEvent(event, evMouseMove));
    } else {
        if (y <= 0)
            SetValue(Value - ArStep);
        else if (y >= Size.Y - 1)
            SetValue(Value + ArStep);
        else
            SetValue(y < thumb ? Value - PgStep : Value + PgStep);
        // One step for each press: the loop only uses up mouse moves until the button is released.
        while (MouseEvent(event, evMouseMove)) {
        }
    }
    ClearEvent(event);
}
