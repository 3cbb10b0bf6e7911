#include "app/TScreenBackground.h"
#include <algorithm>
#include <new>
#include "platform/input/Mouse.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/TProgram.h"

TScreenBackground::TScreenBackground(const TRect& bounds, uint8_t pattern) : TBackground(bounds, pattern) {
    GrowMode = gfGrowHiX | gfGrowHiY;
    // Screen width x view height + view width cells: the rows it shows, and one more.
    CopyWidth = TScreen::ScreenWidth;
    size_t n = size_t(CopyWidth) * size_t(std::max(Size.Y, 0)) + size_t(std::max(Size.X, 0));
    CopyRows = CopyWidth > 0 ? int((n + size_t(CopyWidth) - 1) / size_t(CopyWidth)) : 0;
    ScreenCopy.reset(new (std::nothrow) uint16_t[size_t(CopyWidth) * size_t(CopyRows)]);
    if (ScreenCopy) std::fill_n(ScreenCopy.get(), size_t(CopyWidth) * size_t(CopyRows), BlankCell());
}

uint16_t TScreenBackground::BlankCell() const {
    // The fill attribute is the application's entry 13, not this view's colour.
    uint8_t attr = TProgram::Application ? uint8_t(TProgram::Application->GetColor(13)) : 0x07;
    return uint16_t(attr << 8 | Pattern);
}

void TScreenBackground::Draw() {
    if (!ScreenCopy) {
        TBackground::Draw();
        return;
    }
    int w = std::min(Size.X, CopyWidth), h = std::min(Size.Y, CopyRows);
    for (int y = 0; y < h; ++y) WriteBuf(0, y, w, 1, ScreenCopy.get() + size_t(y) * CopyWidth);
}

void TScreenBackground::ChangeBounds(const TRect& bounds) {
    // The screen was resized: keep what fits of the picture, blank the rest.
    TPoint newSize = bounds.B - bounds.A;
    int width = std::max(TScreen::ScreenWidth, newSize.X);
    int rows = std::max(newSize.Y, 0) + 1;
    if (ScreenCopy && (width != CopyWidth || rows != CopyRows)) {
        std::unique_ptr<uint16_t[]> copy(new (std::nothrow) uint16_t[size_t(width) * size_t(rows)]);
        if (copy) {
            std::fill_n(copy.get(), size_t(width) * size_t(rows), BlankCell());
            for (int y = 0; y < std::min(rows, CopyRows); ++y)
                std::copy_n(ScreenCopy.get() + size_t(y) * CopyWidth, std::min(width, CopyWidth),
                            copy.get() + size_t(y) * width);
            ScreenCopy = std::move(copy);
            CopyWidth = width;
            CopyRows = rows;
        }
    }
    TBackground::ChangeBounds(bounds);
}

void TScreenBackground::CaptureScreen() {
    if (!ScreenCopy || Size.Y <= 0) return;
    HideMouse();
    int w = std::min({Size.X, CopyWidth, TScreen::ScreenWidth});
    for (int r = 0; r < Size.Y && r < CopyRows && r + 1 < TScreen::ScreenHeight; ++r)
        std::copy_n(&TScreen::ScreenBuffer[size_t(r + 1) * TScreen::ScreenWidth], w,
                    ScreenCopy.get() + size_t(r) * CopyWidth);
    ShowMouse();
}
