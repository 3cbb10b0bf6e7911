// The terminal backend's output, replayed on a small terminal model: after every
// flush the model must show exactly the frame, and the bytes sent must be few.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <random>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>
#include "platform/screen/AnsiAttributes.h"
#include "platform/base/Utf8.h"
#include "platform/screen/CodePage866.h"
#include "platform/screen/TTerminalBackend.h"

namespace {

std::string Utf8(uint8_t byte) {
    // Four bytes hold the longest UTF-8 character. EncodeUtf8 returns the length used, which
    // bounds the string since the buffer is not terminated.
    char b[4];
    return std::string(b, EncodeUtf8(Cp866ToUnicode(byte), b));
}

// Just enough of an ANSI terminal to replay what the backend sends: cursor
// position (CUP), cursor forward (CUF), SGR, clear, cursor visibility, bell,
// UTF-8 characters with deferred wrap at the right margin.
class MiniTerm {
public:
    // Cells start with an empty SGR string, which differs from any sequence AttrToSgr gives in the
    // table below. A cell that was not drawn therefore fails the comparison even when a blank is
    // expected there.
    MiniTerm(int w, int h) : W(w), H(h), Chars(size_t(w) * h, " "), Sgrs(size_t(w) * h, "") {}

    // Expects whole sequences: nothing is carried from one call to the next, so each call should
    // get the complete output of a flush.
    void Feed(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            unsigned char c = s[i];
            if (c == 0x1b) {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[');
                size_t j = i + 2;
                while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
                ASSERT_LT(j, s.size()) << "unterminated sequence";
                // The scan stops at the final byte, 0x40 to 0x7e. For "\x1b[3;21H" the parameters
                // are "3;21", the final byte is 'H' and the last argument is the whole sequence.
                Control(s.substr(i + 2, j - i - 2), s[j], s.substr(i, j - i + 1));
                i = j + 1;
            } else if (c == '\a') {
                ++Bells;
                ++i;
            } else {
                ASSERT_GE(c, 0x20) << "raw control byte sent";
                size_t len = Utf8Length(uint8_t(c));
                Print(s.substr(i, len));
                i += len;
            }
        }
    }

    // The model shows exactly the frame's characters and attributes.
    void ExpectShows(const std::vector<uint16_t>& cells, TColorDepth depth) const {
        ASSERT_EQ(cells.size(), Chars.size());
        int bad = 0;
        // Stops after five bad cells, so that one wrong frame does not print thousands of
        // messages.
        for (size_t k = 0; k < cells.size() && bad < 5; ++k) {
            std::string ch = Utf8(cells[k] & 0xFF);
            // The high byte of a cell is its attribute and the low byte its character. The SGR
            // text itself is compared, not its meaning, so the backend has to send exactly what
            // AttrToSgr returns.
            std::string sgr = AttrToSgr(uint8_t(cells[k] >> 8), depth);
            if (Chars[k] != ch || Sgrs[k] != sgr) {
                ++bad;
                ADD_FAILURE() << "cell " << k % W << "," << k / W << ": shows '" << Chars[k] << "' want '" << ch << "'";
            }
        }
    }

    int W, H;
    std::vector<std::string> Chars, Sgrs;
    int X = 0, Y = 0;
    // Set after a character is printed in the last column: the cursor stays there and wraps only
    // when another character follows. This lets the bottom right cell be drawn without scrolling.
    bool Pending = false;
    bool CursorOn = true;
    // Stays set until a test resets it.
    bool Cleared = false;
    int Bells = 0;

private:
    void Control(const std::string& params, char final, const std::string& whole) {
        if (final == 'm') {
            // Keeping only the latest sequence is enough because each one begins with a reset (0),
            // so attributes do not add up.
            Sgr = whole;
        } else if (final == 'H') {
            int r = 1, c = 1;
            // Parameters left out keep the value 1, so a bare H goes to the top left corner. The
            // wire counts from 1 and the model from 0.
            sscanf(params.c_str(), "%d;%d", &r, &c);
            ASSERT_TRUE(r >= 1 && r <= H && c >= 1 && c <= W) << whole;
            X = c - 1, Y = r - 1, Pending = false;
        } else if (final == 'C') {
            int n = params.empty() ? 1 : std::stoi(params);
            // A real terminal would stop at the margin; the model fails instead, so the backend
            // cannot rely on that.
            ASSERT_LT(X + n, W);
            X += n, Pending = false;
        } else if (final == 'J') {
            ASSERT_EQ(params, "2");
            std::fill(Chars.begin(), Chars.end(), " ");
            // Forgetting the attributes as well means that every cell must be sent again after a
            // clear. The cursor stays where it was.
            std::fill(Sgrs.begin(), Sgrs.end(), "");
            Cleared = true;
        } else if (params == "?25" && (final == 'h' || final == 'l')) {
            CursorOn = final == 'h';
        } else {
            // The ESC is cut off so that the message does not act on the terminal showing it.
            ADD_FAILURE() << "unexpected sequence " << whole.substr(1);
        }
    }

    void Print(const std::string& ch) {
        // A wrap held back from the last column happens now, before the character is placed; on
        // the bottom line it would scroll the screen, which counts as a failure.
        if (Pending) {
            X = 0, Pending = false;
            ASSERT_LT(++Y, H) << "output would scroll";
        }
        Chars[size_t(Y) * W + X] = ch;
        Sgrs[size_t(Y) * W + X] = Sgr;
        if (X == W - 1)
            Pending = true;
        else
            ++X;
    }

    std::string Sgr;
};

// A backend writing into a pipe the test reads back after each flush.
struct PipeRig {
    explicit PipeRig(int colors = 16) {
        // Non-blocking, so that Drain ends on an empty pipe instead of waiting for more.
        EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        // The same thread writes a frame and then reads it, so a whole frame has to fit in the
        // pipe.
        fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
        backend = std::make_unique<TTerminalBackend>(fds[1], colors);
    }
    ~PipeRig() {
        // The backend goes first, while the descriptor it writes to is still open.
        backend.reset();
        close(fds[0]);
        close(fds[1]);
    }
    std::string Flush(const std::vector<uint16_t>& cells, int w, int h, TPoint cursor = {}, bool cursorVisible = false,
                      bool blanked = false) {
        // The frame only points at the caller's cells, so they must live through the Flush call.
        TScreenFrame f;
        f.Cells = cells.data();
        f.Width = w;
        f.Height = h;
        f.Cursor = cursor;
        f.CursorVisible = cursorVisible;
        f.Blanked = blanked;
        backend->Flush(f);
        return Drain();
    }
    std::string Drain() {
        std::string out;
        char buf[65536];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
        return out;
    }
    int fds[2];
    std::unique_ptr<TTerminalBackend> backend;
};

std::vector<uint16_t> RandomCells(std::mt19937& rng, size_t n) {
    std::vector<uint16_t> v(n);
    // Any 16 bits make a cell, so control codes, NUL and all attributes turn up.
    for (auto& c : v) c = uint16_t(rng());
    return v;
}

TEST(TerminalBackend, FirstFrameSendsEveryCell) {
    // These three counts select the sixteen-colour, eight-colour and mono depths in turn.
    for (int colors : {256, 8, 2}) {
        PipeRig rig(colors);
        std::mt19937 rng(colors);
        auto cells = RandomCells(rng, 80 * 25);
        MiniTerm term(80, 25);
        term.Feed(rig.Flush(cells, 80, 25));
        term.ExpectShows(cells, rig.backend->Depth());
        // The model starts with its cursor on, so this holds only if the first frame sends the
        // sequence that hides it.
        EXPECT_FALSE(term.CursorOn);
    }
}

TEST(TerminalBackend, UnchangedFrameWritesNothing) {
    PipeRig rig;
    std::vector<uint16_t> cells(80 * 25, 0x1F41);
    EXPECT_FALSE(rig.Flush(cells, 80, 25, {3, 4}, true).empty());
    uint64_t calls = rig.backend->WriteCalls();
    EXPECT_EQ(rig.Flush(cells, 80, 25, {3, 4}, true), "");
    // The count matters as well as the bytes: a write of zero bytes would leave no trace in the
    // pipe.
    EXPECT_EQ(rig.backend->WriteCalls(), calls);
}

TEST(TerminalBackend, OneChangedCellSendsShortSequence) {
    PipeRig rig;
    std::vector<uint16_t> cells(80 * 25, 0x0720);
    MiniTerm term(80, 25);
    term.Feed(rig.Flush(cells, 80, 25));
    cells[5 * 80 + 10] = 0x4E00 | 'Z';
    std::string out = rig.Flush(cells, 80, 25);
    EXPECT_NE(out.find('Z'), std::string::npos);
    // The move to row 6, column 11 takes 7 bytes, the SGR for yellow on red 10 and the letter 1:
    // 18 in all, a little under the limit.
    EXPECT_LE(out.size(), 24u) << out.substr(1);
    term.Feed(out);
    term.ExpectShows(cells, TColorDepth::Sixteen);
}

TEST(TerminalBackend, AdjacentChangesNeedOneCursorMoveAndOneSgrPerAttribute) {
    PipeRig rig;
    std::vector<uint16_t> cells(80 * 25, 0x0720);
    rig.Flush(cells, 80, 25);
    // Row 2, column 20 counted from 0 is "3;21" on the wire.
    for (int x = 20; x < 30; ++x) cells[2 * 80 + x] = 0x1F00 | uint16_t('a' + x - 20);
    std::string out = rig.Flush(cells, 80, 25);
    EXPECT_EQ(out, "\x1b[3;21H" + AttrToSgr(0x1F, TColorDepth::Sixteen) + "abcdefghij");
}

TEST(TerminalBackend, FrameChangingEveryCellIsOneWrite) {
    for (auto [w, h] : {std::pair{80, 25}, std::pair{200, 60}}) {
        PipeRig rig;
        std::mt19937 rng(w);
        rig.Flush(RandomCells(rng, size_t(w) * h), w, h);
        auto next = RandomCells(rng, size_t(w) * h);
        uint64_t calls = rig.backend->WriteCalls();
        MiniTerm term(w, h);
        term.Feed(rig.Flush(next, w, h));
        EXPECT_EQ(rig.backend->WriteCalls(), calls + 1);
    }
}

TEST(TerminalBackend, RandomEditsKeepTheTerminalInStep) {
    PipeRig rig;
    std::mt19937 rng(7);
    int w = 80, h = 25;
    auto cells = RandomCells(rng, size_t(w) * h);
    auto term = std::make_unique<MiniTerm>(w, h);
    bool blanked = false;
    for (int step = 0; step < 400; ++step) {
        // About one step in 40 resizes and one in 40 turns blanking on or off; the rest change up
        // to 29 runs of at most 11 equal cells, and may change nothing at all.
        int what = int(rng() % 40);
        if (what == 0) {  // resize: the caller invalidates, as the screen does
            w = 40 + int(rng() % 100), h = 10 + int(rng() % 40);
            cells = RandomCells(rng, size_t(w) * h);
            // The new model is empty while the backend still remembers the old screen; without
            // this call it would send only differences from that.
            rig.backend->Invalidate();
            term = std::make_unique<MiniTerm>(w, h);
        } else if (what == 1) {
            blanked = !blanked;
        } else {
            int edits = int(rng() % 30);
            for (int k = 0; k < edits; ++k) {
                size_t at = rng() % cells.size();
                // Clipped at the end of the buffer only, so a run may cross from one row to the
                // next.
                size_t run = std::min<size_t>(rng() % 12, cells.size() - at);
                uint16_t cell = uint16_t(rng());
                for (size_t r = 0; r < run; ++r) cells[at + r] = cell;
            }
        }
        TPoint cursor(int(rng() % w), int(rng() % h));
        bool visible = rng() % 2;
        term->Feed(rig.Flush(cells, w, h, cursor, visible, blanked));
        // The screen is cleared once per blank period, and Cleared stays set through later blank
        // steps. Edits made meanwhile still reach the cells and must all show when blanking ends.
        if (blanked) {
            EXPECT_TRUE(term->Cleared);
            EXPECT_FALSE(term->CursorOn);
            for (auto& ch : term->Chars) ASSERT_EQ(ch, " ");
            continue;
        }
        term->Cleared = false;
        term->ExpectShows(cells, TColorDepth::Sixteen);
        EXPECT_EQ(term->CursorOn, visible);
        // The place of a hidden cursor is left open, so it is checked only while visible. A wrap
        // still pending would mean that the cursor was left there by printing, not placed.
        if (visible) {
            EXPECT_TRUE(term->X == cursor.X && term->Y == cursor.Y && !term->Pending);
        }
        // Stops at the first bad step, since later frames build on a model already out of step.
        if (HasFailure()) FAIL() << "at step " << step;
    }
}

TEST(TerminalBackend, BlankScreenIsClearedOnceThenRedrawnWhole) {
    PipeRig rig;
    std::mt19937 rng(3);
    auto cells = RandomCells(rng, 80 * 25);
    rig.Flush(cells, 80, 25);
    std::string out = rig.Flush(cells, 80, 25, {}, false, true);
    // Attributes are reset before the clear because many terminals erase with the current
    // background colour.
    EXPECT_EQ(out, "\x1b[0m\x1b[2J");
    EXPECT_EQ(rig.Flush(cells, 80, 25, {}, false, true), "");
    // A fresh model knows nothing of the earlier frame, so the unchanged cells have to be sent in
    // full.
    MiniTerm term(80, 25);
    term.Feed(rig.Flush(cells, 80, 25));
    term.ExpectShows(cells, TColorDepth::Sixteen);
}

TEST(TerminalBackend, CursorChangesAloneSendOnlyTheCursor) {
    PipeRig rig;
    std::vector<uint16_t> cells(80 * 25, 0x0720);
    rig.Flush(cells, 80, 25, {0, 0}, false);
    // Column 5, row 7 becomes "8;6": row first, both counted from 1.
    EXPECT_EQ(rig.Flush(cells, 80, 25, {5, 7}, true), "\x1b[8;6H\x1b[?25h");
    // On the same row the relative move is chosen: 4 bytes for "\x1b[4C" against 7 for
    // "\x1b[8;10H".
    EXPECT_EQ(rig.Flush(cells, 80, 25, {9, 7}, true), "\x1b[4C");
    EXPECT_EQ(rig.Flush(cells, 80, 25, {9, 7}, false), "\x1b[?25l");
}

TEST(TerminalBackend, InvalidateResendsEverything) {
    PipeRig rig;
    std::mt19937 rng(5);
    auto cells = RandomCells(rng, 80 * 25);
    rig.Flush(cells, 80, 25);
    rig.backend->Invalidate();
    MiniTerm term(80, 25);
    // The cells are the same as before, so without the Invalidate this flush would send nothing.
    term.Feed(rig.Flush(cells, 80, 25));
    term.ExpectShows(cells, TColorDepth::Sixteen);
}

TEST(TerminalBackend, CodePage866ComesOutAsUtf8) {
    PipeRig rig;
    // Box corner and line, Cyrillic, shade, a classic glyph and a NUL shown as blank.
    const uint8_t bytes[] = {0xC9, 0xCD, 0xBB, 0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, 0xB0, 0x01, 0x00};
    std::vector<uint16_t> cells(16 * 1, 0x0720);
    // One shared attribute keeps colour changes out of the run, so the expected text can be found
    // in one piece.
    for (size_t i = 0; i < sizeof bytes; ++i) cells[i] = 0x0700 | bytes[i];
    std::string out = rig.Flush(cells, 16, 1);
    EXPECT_NE(out.find("\u2554\u2550\u2557\u041F\u0440\u0438\u0432\u0435\u0442\u2591\u263A "), std::string::npos);
}

TEST(TerminalBackend, AttributeTranslation) {
    struct Case {
        uint8_t Attr;
        TColorDepth Depth;
        const char* Sgr;
    };
    // The low four bits are the foreground and the high four the background. DOS and ANSI number
    // red and blue the other way round: in 0x1F background 1 is blue, ANSI 44, and foreground F is
    // bright white, 97. With eight colours brightness becomes bold, and in mono the attributes
    // turn into bold, underline and reverse.
    const Case cases[] = {
        {0x07, TColorDepth::Sixteen, "\x1b[0;37;40m"},  {0x1F, TColorDepth::Sixteen, "\x1b[0;97;44m"},
        {0x4E, TColorDepth::Sixteen, "\x1b[0;93;41m"},   // yellow on red
        {0x31, TColorDepth::Sixteen, "\x1b[0;34;46m"},   // blue on cyan
        {0x62, TColorDepth::Sixteen, "\x1b[0;32;43m"},   // green on brown
        {0x58, TColorDepth::Sixteen, "\x1b[0;90;45m"},   // dark grey on magenta
        {0x9F, TColorDepth::Sixteen, "\x1b[0;97;104m"},  // blink: bright background
        {0xF0, TColorDepth::Sixteen, "\x1b[0;30;107m"}, {0x07, TColorDepth::Eight, "\x1b[0;37;40m"},
        {0x1F, TColorDepth::Eight, "\x1b[0;1;37;44m"},  {0x4E, TColorDepth::Eight, "\x1b[0;1;33;41m"},
        {0x9F, TColorDepth::Eight, "\x1b[0;1;37;44m"},  // blink ignored
        {0x07, TColorDepth::Mono, "\x1b[0m"},           {0x0F, TColorDepth::Mono, "\x1b[0;1m"},
        {0x70, TColorDepth::Mono, "\x1b[0;7m"},         {0x78, TColorDepth::Mono, "\x1b[0;1;7m"},
        {0x01, TColorDepth::Mono, "\x1b[0;4m"},         {0x09, TColorDepth::Mono, "\x1b[0;1;4m"},
        {0x87, TColorDepth::Mono, "\x1b[0m"},
    };
    for (const Case& c : cases) EXPECT_EQ(AttrToSgr(c.Attr, c.Depth), c.Sgr) << std::hex << int(c.Attr);
}

TEST(TerminalBackend, ModeAndDepthFollowTheColourCount) {
    struct Case {
        int Colors;
        TColorDepth Depth;
        uint16_t Mode;
    };
    const Case cases[] = {{256, TColorDepth::Sixteen, smCO80},
                          {16, TColorDepth::Sixteen, smCO80},
                          {8, TColorDepth::Eight, smCO80},
                          {2, TColorDepth::Mono, smMono},
                          {-1, TColorDepth::Mono, smMono}};
    for (const Case& c : cases) {
        // Descriptor -1 will do, since nothing is written and both answers follow from the colour
        // count.
        TTerminalBackend b(-1, c.Colors);
        EXPECT_EQ(b.Depth(), c.Depth) << c.Colors;
        EXPECT_EQ(b.QueryMode(), c.Mode) << c.Colors;
    }
}

TEST(TerminalBackend, SizeComesFromTheTerminal) {
    int master, slave;
    winsize ws{};
    ws.ws_col = 132;
    ws.ws_row = 43;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    EXPECT_EQ(TTerminalBackend(slave, 16).QuerySize(), TPoint(132, 43));
    close(master);
    close(slave);
    PipeRig rig;  // not a terminal: the classic size
    EXPECT_EQ(rig.backend->QuerySize(), TPoint(80, 25));
}

TEST(TerminalBackend, BellRingsAndWritesThroughAPty) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    // Raw mode keeps the terminal layer from altering bytes on their way to the master side.
    tcsetattr(slave, TCSANOW, &t);
    TTerminalBackend b(slave, 16);
    b.Bell();
    char c = 0;
    // Waits for the byte, which must arrive from Bell alone, without a flush.
    ASSERT_EQ(read(master, &c, 1), 1);
    EXPECT_EQ(c, '\a');
    close(master);
    close(slave);
}

}  // namespace
