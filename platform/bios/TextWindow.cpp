/*
 * Writes characters into a rectangle of the shared screen buffer, where a cell holds the attribute
 * in its high byte and the character in its low byte. All state is static, so the program has one
 * window. Write stores printable characters itself and passes controls, or any character after a
 * resize, to WriteAny. Both call LineFeed at the right edge, which scrolls on the bottom row, and
 * then Place, which copies the window's cursor to the screen's.
 */
#include "platform/bios/TextWindow.h"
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
// No real screen size matches -1, so the first use runs Fit and gives the window its bounds.
int TTextWindow::fitWidth_ = -1;
int TTextWindow::fitHeight_ = -1;
bool TTextWindow::whole_ = true;
TScrolledRowObserver* TTextWindow::RowObserver = nullptr;


// Keeps the window inside the screen after the screen changed size.
void TTextWindow::Fit() {
    const int w = TScreen::ScreenWidth, h = TScreen::ScreenHeight;
    if (w == fitWidth_ && h == fitHeight_) return;
    fitWidth_ = w;
    fitHeight_ = h;
    if (whole_) {
        left_ = top_ = 0;
        right_ = w;
        bottom_ = h;
    } else {
        // A set window is only cut down, never widened again: columns 10 to 80 on a screen shrunk
        // to 40 become 10 to 40, and stay so when it grows back.
        right_ = std::min(right_, w);
        bottom_ = std::min(bottom_, h);
        left_ = std::min(left_, std::max(right_ - 1, 0));
        top_ = std::min(top_, std::max(bottom_ - 1, 0));
    }
    // The inner max keeps the upper limit from falling below the lower one when the window is
    // empty, which std::clamp requires.
    curX_ = std::clamp(curX_, left_, std::max(right_ - 1, left_));
    curY_ = std::clamp(curY_, top_, std::max(bottom_ - 1, top_));
}

void TTextWindow::Window(int x1, int y1, int x2, int y2) {
    Fit();
    if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > TScreen::ScreenWidth || y2 > TScreen::ScreenHeight)
        return;
    // From here on a resize clips this rectangle instead of following the full screen.
    whole_ = false;
    // Moving from 1-based inclusive to 0-based exclusive lowers the left and top by one and leaves
    // the right and bottom as they are.
    left_ = x1 - 1;
    top_ = y1 - 1;
    right_ = x2;
    bottom_ = y2;
    curX_ = left_;
    curY_ = top_;
    Place();
}

TRect TTextWindow::Bounds() {
    Fit();
    return TRect(left_, top_, right_, bottom_);
}

void TTextWindow::ClrScr() {
    Fit();
    const uint16_t blank = uint16_t(TextAttr << 8 | 0x20);
    for (int y = top_; y < bottom_; ++y) std::fill_n(&TScreen::At(left_, y), right_ - left_, blank);
    curX_ = left_;
    curY_ = top_;
    Place();
}


// The mask 0x8F keeps the foreground and bit 7: attribute 0x07 with colour 1 becomes 0x17.
void TTextWindow::TextBackground(uint8_t color) { TextAttr = uint8_t((TextAttr & 0x8F) | ((color & 0x07) << 4)); }

// Down one row; on the bottom row the window's rows move up one instead.
void TTextWindow::LineFeed() {
    if (curY_ + 1 < bottom_) {
        ++curY_;
        return;
    }
    const int w = TScreen::ScreenWidth, width = right_ - left_;
    uint16_t* cells = TScreen::ScreenBuffer.data();
    // The observer gets a pointer into the live buffer, so it must run before the move below
    // overwrites the top row.
    if (RowObserver) RowObserver->OnRowScrolledOut(cells + size_t(top_) * w + left_, width);
    // A full-width window's rows are contiguous, so one move shifts them all; a narrower one goes
    // row by row to spare the cells beside it.
    if (width == w) {
        std::memmove(cells + size_t(top_) * w, cells + size_t(top_ + 1) * w,
                     sizeof(uint16_t) * size_t(w) * size_t(bottom_ - top_ - 1));
    } else {
        for (int y = top_; y + 1 < bottom_; ++y)
            std::memmove(cells + size_t(y) * w + left_, cells + size_t(y + 1) * w + left_,
                         sizeof(uint16_t) * size_t(width));
    }
    std::fill_n(cells + size_t(bottom_ - 1) * w + left_, width, uint16_t(TextAttr << 8 | 0x20));
}

void TTextWindow::WriteAny(uint8_t c) {
    if (TScreen::ScreenWidth != fitWidth_ || TScreen::ScreenHeight != fitHeight_) Fit();
    if (right_ <= left_ || bottom_ <= top_) return;
    switch (c) {
        // The bell moves no window cursor, so this returns without Place.
        case 0x07: CallVideo(0x0E, 0x07); return;
        case 0x08: if (curX_ > left_) --curX_; break;
        case 0x0A: LineFeed(); break;
        case 0x0D: curX_ = left_; break;
        default:
            TScreen::ScreenBuffer[size_t(curY_) * size_t(TScreen::ScreenWidth) + size_t(curX_)] =
                uint16_t(TextAttr << 8 | c);
            // The wrap happens as soon as the last column is filled, so filling the bottom-right
            // cell scrolls at once.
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
    Fit();
    int sx = left_ + x - 1, sy = top_ + y - 1;
    if (x < 1 || y < 1 || sx >= right_ || sy >= bottom_) return;
    curX_ = sx;
    curY_ = sy;
    Place();
}

int TTextWindow::WhereX() {
    Fit();
    return curX_ - left_ + 1;
}

int TTextWindow::WhereY() {
    Fit();
    return curY_ - top_ + 1;
}
