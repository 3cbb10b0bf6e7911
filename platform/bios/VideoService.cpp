/*
 * Routes video calls through two replaceable slots, one for single calls and one for character
 * runs. By default a run is split into teletype calls that go back through the first slot, and
 * BiosVideoService draws them at the screen cursor or sets the mode. The cursor lives in TScreen,
 * so teletype output continues from wherever other code left it.
 */
#include "platform/bios/VideoService.h"
#include <algorithm>
#include <cstring>
#include "platform/screen/TScreen.h"

namespace {
TVideoHandler videoVector = BiosVideoService;
TVideoStringHandler videoStringVector = BiosVideoString;
int videoMode = -1;  // not set yet: the screen's own mode

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

void ScrollScreenUp() {
    const int w = TScreen::ScreenWidth, h = TScreen::ScreenHeight;
    uint16_t* cells = TScreen::ScreenBuffer.data();
    // Source and destination overlap, hence memmove; with a single row it moves nothing.
    std::memmove(cells, cells + w, sizeof(uint16_t) * size_t(w) * size_t(h - 1));
    // The new row takes the attribute of the cell the cursor is on, as the BIOS did.
    uint16_t blank = uint16_t((cells[size_t(h - 1) * w] & 0xFF00) | 0x20);
    std::fill_n(cells + size_t(h - 1) * w, w, blank);
}

void Teletype(uint8_t c) {
    const int w = TScreen::ScreenWidth, h = TScreen::ScreenHeight;
    if (w <= 0 || h <= 0) return;
    // The stored cursor may lie outside the screen, for instance after a shrink, so it is brought
    // inside before it indexes the buffer.
    int x = std::clamp(TScreen::CursorPos.X, 0, w - 1);
    int y = std::clamp(TScreen::CursorPos.Y, 0, h - 1);
    switch (c) {
        case 0x07: TScreen::Bell(); return;
        case 0x08:
            if (x > 0) --x;
            break;
        case 0x0D: x = 0; break;
        case 0x0A:
            if (y == h - 1)
                ScrollScreenUp();
            else
                ++y;
            break;
        default: {
            uint16_t& cell = TScreen::At(x, y);
            // Only the character byte is replaced; the cell keeps the colours it already had.
            cell = uint16_t((cell & 0xFF00) | c);
            if (++x == w) {
                x = 0;
                if (y == h - 1)
                    ScrollScreenUp();
                else
                    ++y;
            }
        }
    }
    TScreen::SetCursor(x, y);
}

void SetMode(uint8_t al) {
    // Bit 7 is a flag, not part of the mode: AL 0x83 sets mode 3 and leaves the buffer and cursor
    // alone.
    uint8_t mode = al & 0x7F;
    videoMode = mode;
    if (!IsTextMode(mode)) {
        // Blanking leaves the buffer's cells in place, so a later text mode with bit 7 set shows
        // them again.
        TScreen::Blanked = true;
        return;
    }
    TScreen::Blanked = false;
    if (!(al & 0x80)) {
        TScreen::Clear(0x0720);
        TScreen::SetCursor(0, 0);
    }
}
}  // namespace

TVideoHandler GetVideoVector() { return videoVector; }

void SetVideoVector(TVideoHandler handler) { videoVector = handler ? handler : BiosVideoService; }

void CallVideo(uint8_t ah, uint8_t al) { videoVector(ah, al); }

void BiosVideoService(uint8_t ah, uint8_t al) {
    if (ah == 0x00)
        SetMode(al);
    else if (ah == 0x0E)
        Teletype(al);
}

// Mode 0 is a valid mode, which is why -1 marks that none was set.
uint8_t GetVideoMode() { return videoMode >= 0 ? uint8_t(videoMode) : uint8_t(TScreen::ScreenMode); }

TVideoStringHandler GetVideoStringVector() { return videoStringVector; }

void SetVideoStringVector(TVideoStringHandler handler) { videoStringVector = handler ? handler : BiosVideoString; }

size_t CallVideoString(const uint8_t* s, size_t n) { return videoStringVector(s, n); }

size_t BiosVideoString(const uint8_t* s, size_t n) {
    // Going through CallVideo rather than Teletype lets a replaced video handler see each
    // character of the run.
    for (size_t i = 0; i < n; ++i) CallVideo(0x0E, s[i]);
    return n;
}
