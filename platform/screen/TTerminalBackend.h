// A screen backend that draws on an ANSI terminal: it keeps the frame it last
// sent and sends only the cells that changed since, all in one write().
#pragma once
#include <cstdint>
#include <vector>
#include "platform/screen/AnsiAttributes.h"
#include "platform/screen/GlyphTable.h"
#include "platform/screen/TScreen.h"

class TTerminalBackend : public TScreenBackend {
public:
    // Draws on fd; the colour count comes from the terminal's terminfo entry.
    explicit TTerminalBackend(int fd);
    // Draws on fd as on a terminal with this many colours.
    TTerminalBackend(int fd, int colors);

    void Flush(const TScreenFrame& frame) override;
    TPoint QuerySize() override;
    uint16_t QueryMode() override;
    void Bell() override;
    void Invalidate() override;
    // What each cell byte is sent as (UTF-8 unless told otherwise); a glyph
    // longer than a cell may take is sent as '?'.
    void SetGlyphs(const TGlyphTable& glyphs);

    TColorDepth Depth() const { return depth_; }
    // write() calls made and bytes written so far.
    uint64_t WriteCalls() const { return writeCalls_; }
    uint64_t BytesWritten() const { return bytesWritten_; }

private:
    struct Seq {
        char Bytes[23];
        uint8_t Len;
    };
    void Setup(int colors);
    void MoveTo(int x, int y);
    void Put(const Seq& s);
    void PutText(const char* s, size_t n);
    void DrawCells(const TScreenFrame& frame, bool all);
    void PlaceCursor(const TScreenFrame& frame);
    void Send();

    int fd_;
    TColorDepth depth_ = TColorDepth::Sixteen;
    Seq glyph_[256];
    Seq sgr_[256];

    // What the terminal shows, as far as it is known.
    std::vector<uint16_t> shown_;
    int shownWidth_ = 0;
    int shownHeight_ = 0;
    bool valid_ = false;         // shown_ matches the terminal
    bool blankShown_ = false;    // the terminal shows the blank screen
    int attr_ = -1;              // current attribute; -1 unknown
    int curX_ = -1, curY_ = -1;  // terminal cursor; -1 unknown
    int cursorShown_ = -1;       // 0 hidden, 1 visible, -1 unknown

    std::vector<char> out_;
    char* put_ = nullptr;
    uint64_t writeCalls_ = 0;
    uint64_t bytesWritten_ = 0;
};
