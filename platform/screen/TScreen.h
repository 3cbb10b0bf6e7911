// The screen: a buffer of 16-bit cells (code page 866 character low, attribute
// high), row after row, that views and the text window write into directly, as
// into video memory. A backend shows it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "platform/base/Objects.h"

// What a backend is given to show.
struct TScreenFrame {
    const uint16_t* Cells = nullptr;  // Width * Height cells
    int Width = 0;
    int Height = 0;
    TPoint Cursor;
    bool CursorVisible = false;
    bool Blanked = false;  // a graphics mode is set: show a blank screen
};

class TScreenBackend {
public:
    virtual ~TScreenBackend() = default;
    // Shows the frame; sends only what changed since the last flush.
    virtual void Flush(const TScreenFrame& frame) = 0;
    // The size the display has now (columns, rows).
    virtual TPoint QuerySize() = 0;
    // The video mode the display supports: 3 colour, 2 black-and-white, 7 monochrome.
    virtual uint16_t QueryMode() = 0;
    // Rings the bell.
    virtual void Bell() {}
    // Forces the next flush to send every cell (after the display was disturbed).
    virtual void Invalidate() {}
};

enum : uint16_t { smBW80 = 0x0002, smCO80 = 0x0003, smMono = 0x0007 };

class TScreen {
public:
    static std::vector<uint16_t> ScreenBuffer;
    static int ScreenWidth;
    static int ScreenHeight;
    static uint16_t ScreenMode;
    static TPoint CursorPos;
    static bool CursorVisible;
    static bool Blanked;
    static uint64_t FlushCount;  // flushes sent to the backend

    // Takes the backend; size and mode come from it.
    static void Init(std::unique_ptr<TScreenBackend> backend);
    static void Done();
    static TScreenBackend* Backend() { return backend_.get(); }
    // The size the display has now; without a backend, the buffer's own.
    static TPoint QuerySize();

    // Resizes the buffer; what fits of the old contents is kept, the rest is blank.
    static void Resize(int width, int height);
    static void Clear(uint16_t cell = 0x0720);
    static void Flush();
    // Asks for the bell: it rings once after the next flush (after the frame it
    // belongs to), never twice within kBellIntervalMs; requests in between merge.
    static void Bell();
    static constexpr int kBellIntervalMs = 250;

    static uint16_t& At(int x, int y) { return ScreenBuffer[size_t(y) * ScreenWidth + x]; }
    static void SetCursor(int x, int y) { CursorPos = TPoint(x, y); }
    static void ShowCursor() { CursorVisible = true; }
    static void HideCursor() { CursorVisible = false; }

private:
    static void RingPendingBell();
    static std::unique_ptr<TScreenBackend> backend_;
    static bool bellPending_;
    static bool bellRung_;
    static uint64_t lastBellMs_;
};
