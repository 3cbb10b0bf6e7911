/*
 * Fills its area by repeating one prepared row over the full height, and grows with its owner's
 * right and bottom edges.
 */
#include "platform/tv/TBackground.h"

TBackground::TBackground(const TRect& bounds, uint8_t pattern) : TView(bounds), Pattern(pattern) {
    GrowMode = gfGrowHiX | gfGrowHiY;
}

void TBackground::Draw() {
    TDrawBuffer b;
    b.MoveChar(0, Pattern, uint8_t(GetColor(1)), Size.X);
    WriteLine(0, 0, Size.X, Size.Y, b);
}

TPalette TBackground::GetPalette() const { return palettes::Background; }
