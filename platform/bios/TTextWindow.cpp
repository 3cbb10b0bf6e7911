#include "platform/bios/TTextWindow.h"
#include <algorithm>
#include <cstring>
#include "platform/bios/VideoService.h"
#include "platform/screen/TScreen.h"

uint8_t TTextWindow::TextAttr = 0x07;
int TTextWindow::left_ = 0;
int TTextWindow::top_ = 0;
int TTextWindow::right_ = 0;
int TTextWindow::bottom_ = 0;
int TTextWindow::curX_ = 0;
int TTextWindow::curY_ = 0;
int TTextWindow::fitWidth_ = -1;
int TTextWindow::fitHeight_ = -1;
bool TTextWindow::whole_ = true;
bool TTextWindow::batch_ = false;
int TTextWindow::ring_ = 0;
std::vector<uint16_t> TTextWindow::unrolled_;
TScrolledRowObserver* TTextWindow::RowObserver = nullptr;

// Keeps the window inside the screen after the screen changed size.
void TTextWindow::Fit() {
    const int w = TScreen::ScreenWidth, h = TScreen::ScreenHeight;
    if (w == fitWidth_ && h == fitHeight_) return;
    ring_ = 0;  // a batch never spans a resize; this only keeps every row inside
    fitWidth_ = w;
    fitHeight_ = h;
    if (whole_) {
        left_ = top_ = 0;
        right_ = w;
        bottom_ = h;
    } else {
        right_ = std::min(right_, w);
        bottom_ = std::min(bottom_, h);
        left_ = std::min(left_, std::max(right_ - 1, 0));
        top_ = std::min(top_, std::max(bottom_ - 1, 0));
    }
    curX_ = std::clamp(curX_, left_, std::max(right_ - 1, left_));
    curY_ = std::clamp(curY_, top_, std::max(bottom_ - 1, top_));
}

void TTextWindow::Window(int x1, int y1, int x2, int y2) {
    if (ring_ != 0) Unroll();
    Fit();
    if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > TScreen::ScreenWidth || y2 > TScreen::ScreenHeight) return;
    whole_ = false;
    left_ = x1 - 1;
    top_ = y1 - 1;
    right_ = x2;
    bottom_ = y2;
    curX_ = left_;
    curY_ = top_;
    Place();
}

TRect TTextWindow::Bounds() {
    if (ring_ != 0) Unroll();
    Fit();
    return TRect(left_, top_, right_, bottom_);
}

void TTextWindow::ClrScr() {
    ring_ = 0;  // every row is blanked: their order does not matter
    Fit();
    const uint16_t blank = uint16_t(TextAttr << 8 | 0x20);
    for (int y = top_; y < bottom_; ++y) std::fill_n(&TScreen::At(left_, y), right_ - left_, blank);
    curX_ = left_;
    curY_ = top_;
    Place();
}

void TTextWindow::TextBackground(uint8_t color) { TextAttr = uint8_t((TextAttr & 0x8F) | ((color & 0x07) << 4)); }

namespace {
// A row of blanks, four cells a store: a scroll in a flood of lines does this
// once a line.
void FillCells(uint16_t* p, int n, uint16_t cell) {
    const uint64_t four = cell * 0x0001000100010001ull;
    int i = 0;
    for (; i + 4 <= n; i += 4) std::memcpy(p + i, &four, sizeof four);
    for (; i < n; ++i) p[i] = cell;
}
}  // namespace

bool TTextWindow::BeginBatch() {
    if (ring_ != 0) Unroll();
    Fit();
    if (right_ <= left_ || bottom_ <= top_) return false;
    batch_ = true;
    return true;
}

// The one place where a row leaves the top of the window. Outside a batch the
// rows below move up one; inside, the top row itself becomes the new bottom one.
void TTextWindow::ScrollUp() {
    const int w = TScreen::ScreenWidth, width = right_ - left_;
    uint16_t* cells = TScreen::ScreenBuffer.data();
    uint16_t* first = cells + size_t(top_ + ring_) * w + left_;
    if (RowObserver) RowObserver->OnRowScrolledOut(first, width);
    const uint16_t blank = uint16_t(TextAttr << 8 | 0x20);
    if (batch_ && bottom_ - top_ > 1) {
        FillCells(first, width, blank);
        curY_ = top_ + ring_;
        if (++ring_ == bottom_ - top_) ring_ = 0;
        return;
    }
    if (width == w) {
        std::memmove(cells + size_t(top_) * w, cells + size_t(top_ + 1) * w,
                     sizeof(uint16_t) * size_t(w) * size_t(bottom_ - top_ - 1));
    } else {
        for (int y = top_; y + 1 < bottom_; ++y)
            std::memmove(cells + size_t(y) * w + left_, cells + size_t(y + 1) * w + left_,
                         sizeof(uint16_t) * size_t(width));
    }
    FillCells(cells + size_t(bottom_ - 1) * w + left_, width, blank);
}

// Puts the ring's rows back in window order; the cursor stays on its row. The
// rows above the ring's first one go aside, the rest move up, and the rows set
// aside go below them: a window's worth of cells moves once.
void TTextWindow::Unroll() {
    const int w = TScreen::ScreenWidth, width = right_ - left_, rows = bottom_ - top_;
    uint16_t* cells = TScreen::ScreenBuffer.data();
    const size_t rowBytes = sizeof(uint16_t) * size_t(width);
    unrolled_.resize(size_t(width) * size_t(ring_));
    for (int r = 0; r < ring_; ++r)
        std::memcpy(&unrolled_[size_t(r) * width], cells + size_t(top_ + r) * w + left_, rowBytes);
    if (width == w) {
        std::memmove(cells + size_t(top_) * w, cells + size_t(top_ + ring_) * w, rowBytes * size_t(rows - ring_));
    } else {
        for (int r = 0; r < rows - ring_; ++r)
            std::memmove(cells + size_t(top_ + r) * w + left_, cells + size_t(top_ + ring_ + r) * w + left_, rowBytes);
    }
    for (int r = 0; r < ring_; ++r)
        std::memcpy(cells + size_t(top_ + rows - ring_ + r) * w + left_, &unrolled_[size_t(r) * width], rowBytes);
    curY_ = top_ + (curY_ - top_ - ring_ + rows) % rows;
    ring_ = 0;
}

void TTextWindow::WriteAny(uint8_t c) {
    if (TScreen::ScreenWidth != fitWidth_ || TScreen::ScreenHeight != fitHeight_) Fit();
    if (right_ <= left_ || bottom_ <= top_) return;
    switch (c) {
        case 0x07: CallVideo(0x0E, 0x07); return;
        case 0x08:
            if (curX_ > left_) --curX_;
            break;
        case 0x0A: LineFeed(); break;
        case 0x0D: curX_ = left_; break;
        default:
            TScreen::ScreenBuffer[size_t(curY_) * size_t(TScreen::ScreenWidth) + size_t(curX_)] = uint16_t(
                TextAttr << 8 | c);
            if (++curX_ == right_) {
                curX_ = left_;
                LineFeed();
            }
    }
    Place();
}

void TTextWindow::Write(std::string_view s) {
    for (char c : s) Write(uint8_t(c));
}

void TTextWindow::WriteLn() {
    Write(uint8_t(0x0D));
    Write(uint8_t(0x0A));
}

void TTextWindow::GotoXY(int x, int y) {
    if (ring_ != 0) Unroll();
    Fit();
    int sx = left_ + x - 1, sy = top_ + y - 1;
    if (x < 1 || y < 1 || sx >= right_ || sy >= bottom_) return;
    curX_ = sx;
    curY_ = sy;
    Place();
}

int TTextWindow::WhereX() {
    if (ring_ != 0) Unroll();
    Fit();
    return curX_ - left_ + 1;
}

int TTextWindow::WhereY() {
    if (ring_ != 0) Unroll();
    Fit();
    return curY_ - top_ + 1;
}
