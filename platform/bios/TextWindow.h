// The text window: a rectangle of the screen buffer with its own attribute and
// cursor, which wraps at its right edge and scrolls at its bottom row, as the
// classic text-mode console unit did. Writing a printable character is a store
// and a few compares: the scanner's whole report goes through here.
#pragma once
#include <cstdint>
#include <string_view>
#include "platform/screen/TScreen.h"
#include "platform/tv/Objects.h"

// Told of every row that leaves the window's top when it scrolls, in order,
// before the row is overwritten (the report's history and its file).
class TScrolledRowObserver {
public:
    virtual ~TScrolledRowObserver() = default;
    virtual void OnRowScrolledOut(const uint16_t* cells, int width) = 0;
};

class TTextWindow {
public:
    // 1-based, inclusive screen coordinates. A rectangle that does not fit the
    // screen is ignored; otherwise the cursor goes to its top-left corner.
    static void Window(int x1, int y1, int x2, int y2);
    // Blanks in TextAttr, cursor home.
    static void ClrScr();
    // Only the foreground changes: bits 4 to 6 are kept, bit 7 is set for 16 and up.
    static void TextColor(uint8_t color) {
        TextAttr = uint8_t((TextAttr & 0x70) | (color & 0x0F) | (color >= 16 ? 0x80 : 0));
    }
    // Only the background (bits 4 to 6) changes.
    static void TextBackground(uint8_t color);

    // One character at the cursor in TextAttr. CR, LF, BS and BEL are controls
    // (BEL goes to the video service as a teletype bell); every other byte is
    // shown as its glyph.
    static void Write(uint8_t c) {
        // The scanner's report comes here character by character: a printable one
        // in a window that still fits the screen is a store and a compare.
        if (c >= 0x20 && TScreen::ScreenWidth == fitWidth_ && TScreen::ScreenHeight == fitHeight_ &&
            right_ > left_ && bottom_ > top_) {
            TScreen::ScreenBuffer[size_t(curY_) * size_t(fitWidth_) + size_t(curX_)] = uint16_t(TextAttr << 8 | c);
            if (++curX_ == right_) {
                curX_ = left_;
                LineFeed();
            }
            Place();
            return;
        }
        WriteAny(c);
    }
    static void Write(std::string_view s);
    static void WriteLn();  // CR LF

    // 1-based within the window; a position outside it is ignored.
    static void GotoXY(int x, int y);
    static int WhereX();
    static int WhereY();

    // The window on the screen, 0-based, B exclusive.
    static TRect Bounds();

    static uint8_t TextAttr;
    // Null when nobody listens.
    static TScrolledRowObserver* RowObserver;

private:
    static void WriteAny(uint8_t c);
    static void Fit();
    static void LineFeed();
    static void Place() { TScreen::CursorPos = TPoint(curX_, curY_); }  // the screen cursor follows

    static int left_, top_, right_, bottom_;  // 0-based, right and bottom exclusive
    static int curX_, curY_;                  // screen coordinates
    static int fitWidth_, fitHeight_;          // the screen size the window was fitted to
    static bool whole_;                        // no window set: the whole screen
};
