/*
 * Holds the screen contents in static state and passes them to the backend, which is owned from
 * Init until Done or the next Init. Changes to the buffer, cursor or Blanked reach the display
 * only through Flush. Bell merely sets a flag that Flush acts on after the frame has gone out.
 */
#include "platform/screen/TScreen.h"
#include "platform/base/MonotonicClock.h"
#include <time.h>
#include <algorithm>

std::vector<uint16_t> TScreen::ScreenBuffer;
int TScreen::ScreenWidth = 0;
int TScreen::ScreenHeight = 0;
uint16_t TScreen::ScreenMode = smCO80;
TPoint TScreen::CursorPos;
bool TScreen::CursorVisible = false;
bool TScreen::Blanked = false;
uint64_t TScreen::FlushCount = 0;
std::unique_ptr<TScreenBackend> TScreen::backend_;
bool TScreen::bellPending_ = false;
bool TScreen::bellRung_ = false;
uint64_t TScreen::lastBellMs_ = 0;

void TScreen::Init(std::unique_ptr<TScreenBackend> backend) {
    // The backend is used at once, so it must not be null.
    backend_ = std::move(backend);
    ScreenMode = backend_->QueryMode();
    TPoint size = backend_->QuerySize();
    ScreenBuffer.clear();
    // With the old size at zero, Resize copies nothing and the new buffer starts blank.
    ScreenWidth = ScreenHeight = 0;
    Resize(size.X, size.Y);
    CursorPos = TPoint();
    CursorVisible = false;
    Blanked = false;
    FlushCount = 0;
    bellPending_ = bellRung_ = false;
}

void TScreen::Done() { backend_.reset(); }

void TScreen::Resize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    std::vector<uint16_t> cells(size_t(width) * height, 0x0720);
    for (int y = 0; y < std::min(height, ScreenHeight); ++y)
        std::copy_n(&ScreenBuffer[size_t(y) * ScreenWidth], std::min(width, ScreenWidth), &cells[size_t(y) * width]);
    ScreenBuffer.swap(cells);
    ScreenWidth = width;
    ScreenHeight = height;
    // The whole screen has to be sent again, since cells have moved to other offsets in the
    // buffer.
    if (backend_) backend_->Invalidate();
}

TPoint TScreen::QuerySize() { return backend_ ? backend_->QuerySize() : TPoint(ScreenWidth, ScreenHeight); }

void TScreen::Clear(uint16_t cell) { std::fill(ScreenBuffer.begin(), ScreenBuffer.end(), cell); }

void TScreen::Flush() {
    if (!backend_) return;
    TScreenFrame frame;
    // The frame borrows the buffer, so the pointer is good only until the next Resize.
    frame.Cells = ScreenBuffer.data();
    frame.Width = ScreenWidth;
    frame.Height = ScreenHeight;
    frame.Cursor = CursorPos;
    frame.CursorVisible = CursorVisible;
    frame.Blanked = Blanked;
    backend_->Flush(frame);
    ++FlushCount;
    RingPendingBell();
}

void TScreen::Bell() { bellPending_ = true; }

void TScreen::RingPendingBell() {
    if (!bellPending_ || !backend_) return;
    uint64_t now = MonotonicMs();
    // The request stays pending: after a bell at 1000 ms, a flush at 1100 keeps it and one at 1250
    // rings. bellRung_ lets the first bell through whatever the clock says.
    if (bellRung_ && now - lastBellMs_ < uint64_t(kBellIntervalMs)) return;  // a later flush rings it
    backend_->Bell();
    bellPending_ = false;
    bellRung_ = true;
    lastBellMs_ = now;
}
