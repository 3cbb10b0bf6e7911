// The text window: a rectangle of the screen buffer with its own attribute and
// cursor, which wraps at its right edge and scrolls at its bottom row, as the
// classic text-mode console unit did. Writing a printable character is a store
// and a few compares: a child program's whole output goes through here.
//
// Inside a batch (BeginBatch to EndBatch) scrolling is lazy: the window's rows
// form a ring, a scroll blanks the top row and makes it the new bottom one, and
// EndBatch puts the rows back in order once. A flood of lines then costs one
// move of the window per batch instead of one per line; after EndBatch the
// screen is cell for cell what writing outside a batch gives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>
#include "platform/screen/TScreen.h"
#include "platform/base/Objects.h"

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
    static void TextColor(uint8_t color) { TextAttr = WithForeground(TextAttr, color); }
    static uint8_t WithForeground(uint8_t attr, uint8_t color) {
        return uint8_t((attr & 0x70) | (color & 0x0F) | (color >= 16 ? 0x80 : 0));
    }
    // Only the background (bits 4 to 6) changes.
    static void TextBackground(uint8_t color);

    // One character at the cursor in TextAttr. CR, LF, BS and BEL are controls
    // (BEL goes to the video service as a teletype bell); every other byte is
    // shown as its glyph.
    static void Write(uint8_t c) {
        // A child's output comes here character by character: a printable one
        // in a window that still fits the screen is a store and a compare.
        if (c >= 0x20 && TScreen::ScreenWidth == fitWidth_ && TScreen::ScreenHeight == fitHeight_ && right_ > left_ &&
            bottom_ > top_) {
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

    // Starts a batch of writes; the screen size is checked here once. Until
    // EndBatch only Write, WriteBatched, WriteLn, TextColor and Settle may be
    // used, nothing else may read or write the window's cells, and the screen
    // must not change size. False (and no batch) when the window is empty.
    static bool BeginBatch();
    // A batch's cursor and attribute as a value: a loop over a run keeps it in
    // registers, where the byte stores of the loop cannot force it to be reloaded.
    // Take it after BeginBatch and put it back before anything else uses the window.
    struct TCursor {
        uint16_t* Cells;  // the screen buffer
        int Width;        // of the screen
        int X, Y, Left, Right;
        uint8_t Attr;
    };
    static TCursor TakeCursor() {
        return {TScreen::ScreenBuffer.data(), fitWidth_, curX_, curY_, left_, right_, TextAttr};
    }
    static void PutCursor(const TCursor& k) {
        curX_ = k.X;
        curY_ = k.Y;
        TextAttr = k.Attr;
    }
    // One character inside a batch: Write without the screen-size checks.
    static void WriteBatched(TCursor& k, uint8_t c) {
        if (c >= 0x20) {
            k.Cells[size_t(k.Y) * size_t(k.Width) + size_t(k.X)] = uint16_t(k.Attr << 8 | c);
            if (++k.X == k.Right) {
                k.X = k.Left;
                LineFeed(k);
            }
        } else if (c == 0x0D) {
            k.X = k.Left;
        } else if (c == 0x0A) {
            LineFeed(k);
        } else {
            PutCursor(k);
            WriteAny(c);
            k = TakeCursor();
        }
    }
    static void WriteBatched(uint8_t c) {
        TCursor k = TakeCursor();
        WriteBatched(k, c);
        PutCursor(k);
    }
    // Puts the rows in order and the screen cursor in place; the batch goes on.
    static void Settle() {
        if (ring_ != 0) Unroll();
        Place();
    }
    // Ends the batch: the screen shows the window as writing outside a batch would.
    static void EndBatch() {
        Settle();
        batch_ = false;
    }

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
    // Down one row; on the window's last row it scrolls instead.
    static void LineFeed() {
        // The ring's last row: the one above its first (the window's last when the ring is in order).
        const int last = ring_ == 0 ? bottom_ - 1 : top_ + ring_ - 1;
        if (curY_ != last) {
            curY_ = curY_ + 1 == bottom_ ? top_ : curY_ + 1;
            return;
        }
        ScrollUp();
    }
    static void LineFeed(TCursor& k) {
        PutCursor(k);  // a scroll blanks in the current attribute
        LineFeed();
        k.Y = curY_;
    }
    static void ScrollUp();
    static void Unroll();
    static void Place() { TScreen::CursorPos = TPoint(curX_, curY_); }  // the screen cursor follows

    static int left_, top_, right_, bottom_;  // 0-based, right and bottom exclusive
    static int curX_, curY_;                  // screen coordinates (inside a batch, of the ring's rows)
    static int fitWidth_, fitHeight_;         // the screen size the window was fitted to
    static bool whole_;                       // no window set: the whole screen
    static bool batch_;                       // scrolling is lazy
    static int ring_;                         // the window row that holds the ring's first row, from top_
    static std::vector<uint16_t> unrolled_;   // scratch for Unroll, a window's worth
};
