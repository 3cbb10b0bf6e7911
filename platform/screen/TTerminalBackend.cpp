#include "platform/screen/TTerminalBackend.h"
#include <cstring>
#include <sys/ioctl.h>
#include "platform/screen/FdWrite.h"
#include "platform/screen/TerminalInfo.h"

namespace {
// The most one cell can need: a cursor move, an SGR and a glyph.
constexpr size_t kCellMax = 16 + 23 + 23;
// Cursor show/hide, clear and slack at the end of a flush.
constexpr size_t kFrameExtra = 64;

char* PutNumber(char* p, int n) {
    char tmp[12];
    int len = 0;
    do {
        tmp[len++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (len > 0) *p++ = tmp[--len];
    return p;
}
}  // namespace

TTerminalBackend::TTerminalBackend(int fd) : fd_(fd) {
    // A terminal without a terminfo entry is taken as an 8-colour ANSI one.
    int colors = TerminalInfo::Load(fd) ? TerminalInfo::Number("colors") : 8;
    Setup(colors);
    SetGlyphs(TerminalGlyphs());
}

TTerminalBackend::TTerminalBackend(int fd, int colors) : fd_(fd) {
    Setup(colors);
    SetGlyphs(Utf8Glyphs());
}

void TTerminalBackend::Setup(int colors) {
    depth_ = ColorDepthFor(colors);
    for (int b = 0; b < 256; ++b) {
        std::string s = AttrToSgr(uint8_t(b), depth_);
        sgr_[b].Len = uint8_t(s.size());
        std::memcpy(sgr_[b].Bytes, s.data(), s.size());
    }
}

void TTerminalBackend::SetGlyphs(const TGlyphTable& glyphs) {
    for (size_t b = 0; b < 256; ++b) {
        const std::string& g = glyphs[b].size() <= sizeof glyph_[b].Bytes ? glyphs[b] : std::string("?");
        std::memcpy(glyph_[b].Bytes, g.data(), g.size());
        glyph_[b].Len = uint8_t(g.size());
    }
    Invalidate();
}

TPoint TTerminalBackend::QuerySize() {
    winsize ws{};
    if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) return TPoint(ws.ws_col, ws.ws_row);
    return TPoint(80, 25);
}

uint16_t TTerminalBackend::QueryMode() { return depth_ == TColorDepth::Mono ? smMono : smCO80; }

void TTerminalBackend::Bell() {
    if (WriteAll(fd_, "\a", 1, &writeCalls_)) ++bytesWritten_;
}

void TTerminalBackend::Invalidate() {
    valid_ = false;
    blankShown_ = false;
    attr_ = -1;
    curX_ = curY_ = -1;
    cursorShown_ = -1;
}

inline void TTerminalBackend::Put(const Seq& s) {
    std::memcpy(put_, s.Bytes, s.Len);
    put_ += s.Len;
}

inline void TTerminalBackend::PutText(const char* s, size_t n) {
    std::memcpy(put_, s, n);
    put_ += n;
}

void TTerminalBackend::MoveTo(int x, int y) {
    if (y == curY_ && x == curX_) return;
    *put_++ = '\x1b';
    *put_++ = '[';
    if (y == curY_ && curX_ >= 0 && x > curX_) {
        // Forward on the same row: shorter than a full position.
        if (x - curX_ > 1) put_ = PutNumber(put_, x - curX_);
        *put_++ = 'C';
    } else {
        put_ = PutNumber(put_, y + 1);
        *put_++ = ';';
        put_ = PutNumber(put_, x + 1);
        *put_++ = 'H';
    }
    curX_ = x;
    curY_ = y;
}

// Sends the cells that differ from shown_ (all of them when all is set) and
// copies each changed row into shown_.
void TTerminalBackend::DrawCells(const TScreenFrame& frame, bool all) {
    const int w = frame.Width;
    const size_t rowBytes = size_t(w) * sizeof(uint16_t);
    for (int y = 0; y < frame.Height; ++y) {
        const uint16_t* row = frame.Cells + size_t(y) * w;
        uint16_t* old = shown_.data() + size_t(y) * w;
        if (!all && std::memcmp(row, old, rowBytes) == 0) continue;
        for (int x = 0; x < w; ++x) {
            uint16_t cell = row[x];
            if (!all && cell == old[x]) continue;
            MoveTo(x, y);
            int attr = cell >> 8;
            if (attr != attr_) {
                Put(sgr_[attr]);
                attr_ = attr;
            }
            Put(glyph_[cell & 0xFF]);
            // After the last column the terminal's cursor waits to wrap: its
            // position is not to be relied on.
            if (++curX_ >= w) curX_ = curY_ = -1;
        }
        std::memcpy(old, row, rowBytes);
    }
}

void TTerminalBackend::PlaceCursor(const TScreenFrame& frame) {
    bool visible = frame.CursorVisible && !frame.Blanked && frame.Cursor.X >= 0 && frame.Cursor.Y >= 0 &&
                   frame.Cursor.X < frame.Width && frame.Cursor.Y < frame.Height;
    if (visible) MoveTo(frame.Cursor.X, frame.Cursor.Y);
    if (int(visible) != cursorShown_) {
        PutText(visible ? "\x1b[?25h" : "\x1b[?25l", 6);
        cursorShown_ = visible;
    }
}

void TTerminalBackend::Flush(const TScreenFrame& frame) {
    if (!frame.Cells || frame.Width <= 0 || frame.Height <= 0) return;
    const size_t cells = size_t(frame.Width) * frame.Height;
    const size_t need = cells * kCellMax + kFrameExtra;
    if (out_.size() < need) out_.resize(need);
    put_ = out_.data();

    if (frame.Blanked) {
        if (!blankShown_) {
            PutText("\x1b[0m\x1b[2J", 8);
            attr_ = -1;
            curX_ = curY_ = -1;
            blankShown_ = true;
            valid_ = false;  // leaving the blank screen redraws everything
        }
    } else {
        bool all = !valid_ || frame.Width != shownWidth_ || frame.Height != shownHeight_;
        blankShown_ = false;
        if (shown_.size() != cells) shown_.resize(cells);
        DrawCells(frame, all);
        shownWidth_ = frame.Width;
        shownHeight_ = frame.Height;
        valid_ = true;
    }
    PlaceCursor(frame);
    Send();
}

void TTerminalBackend::Send() {
    size_t len = size_t(put_ - out_.data());
    if (len == 0) return;
    if (WriteAll(fd_, out_.data(), len, &writeCalls_))
        bytesWritten_ += len;
    else
        Invalidate();  // what the terminal shows is unknown now
}
