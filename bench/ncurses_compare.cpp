// Our diffed ANSI output (TTerminalBackend) against ncurses' own screen output,
// both on a pseudo-terminal drained by a reader thread, TERM=xterm-256color.
// Cases: every cell changes (character and attribute), one cell changes, nothing
// changes. ncurses gets the whole frame each time (mvaddch with a colour pair, and
// A_BOLD for a bright foreground, for every cell) and then refresh(); ours flushes
// the frame's cell buffer. Bytes and write() calls come from the writing thread's
// /proc/thread-self/io (wchar, syscw) and are checked against the bytes the
// master side received.
// "nc -tyah" is ncurses with typeahead(-1).
//   ncurses_compare [rounds]
#include <curses.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "bench/BenchClock.h"
#include "platform/screen/TTerminalBackend.h"
#include "platform/screen/TerminalInfo.h"

namespace {

struct TIoCount {
    uint64_t Bytes = 0;
    uint64_t Writes = 0;
};

// The calling thread's bytes written and write() calls so far.
TIoCount ThreadIo() {
    TIoCount c;
    FILE* f = std::fopen("/proc/thread-self/io", "r");
    if (!f) return c;
    char key[64];
    unsigned long long v;
    while (std::fscanf(f, "%63[^:]: %llu\n", key, &v) == 2) {
        if (std::strcmp(key, "wchar") == 0) c.Bytes = v;
        if (std::strcmp(key, "syscw") == 0) c.Writes = v;
    }
    std::fclose(f);
    return c;
}

// A pseudo-terminal of a given size whose master side a thread drains.
class TPtyDrain {
public:
    TPtyDrain(int w, int h) {
        winsize ws{};
        ws.ws_col = uint16_t(w);
        ws.ws_row = uint16_t(h);
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
            std::perror("openpty");
            std::exit(1);
        }
        termios t;
        tcgetattr(slave_, &t);
        cfmakeraw(&t);  // bytes pass unchanged: no newline translation, no echo
        tcsetattr(slave_, TCSANOW, &t);
        start_ = ThreadIo().Bytes;
        reader_ = std::thread([this] { Drain(); });
    }
    ~TPtyDrain() {
        close(slave_);  // the reader sees EIO or end of file
        reader_.join();
        close(master_);
    }
    int Slave() const { return slave_; }
    // Waits until the master side has received everything this thread wrote to
    // the slave since the pseudo-terminal was opened; returns that count.
    uint64_t WaitDrained() {
        uint64_t want = ThreadIo().Bytes - start_;
        while (received_.load() < want) usleep(100);
        return received_.load();
    }

private:
    void Drain() {
        static thread_local char buf[65536];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, -1) < 0) continue;
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return;
            received_ += uint64_t(n);
        }
    }

    int master_ = -1, slave_ = -1;
    uint64_t start_ = 0;
    std::atomic<uint64_t> received_{0};
    std::thread reader_;
};

enum class TCase { All, One, None };
const char* CaseName(TCase c) { return c == TCase::All ? "every cell" : c == TCase::One ? "one cell" : "unchanged"; }

// Frame k of a case: printable ASCII and 16-colour attributes (foreground 0-15,
// background 0-7) in runs of four cells. For All, frame k+1 differs from frame k
// in every cell's character and attribute; for One, only the middle cell toggles.
void MakeFrame(std::vector<uint16_t>& cells, int w, int h, TCase c, int k) {
    int shift = c == TCase::All ? k : 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int run = x / 4 + y + shift;
            uint8_t fg = uint8_t(run % 16);
            uint8_t bg = uint8_t((run / 2 + 3 * shift) % 8);
            if (bg == (fg & 7)) fg ^= 8;  // keep the text readable
            uint8_t ch = uint8_t(0x21 + (x + 3 * y + shift) % 94);
            cells[size_t(y) * w + x] = uint16_t((bg << 4 | fg) << 8 | ch);
        }
    if (c == TCase::One && (k & 1)) {
        uint16_t& mid = cells[size_t(h / 2) * w + w / 2];
        mid = uint16_t((mid & 0xFF00) ^ 0x0100) | uint16_t((mid & 0xFF) == 'X' ? 'O' : 'X');
    }
}

struct TResult {
    double Total = 0;     // seconds per frame
    double Output = 0;    // of which flush / refresh
    double Bytes = 0;     // per frame
    double Writes = 0;    // per frame
    bool Checked = true;  // the master side received what was counted
};

// Shows frames through draw (which puts a frame where the variant wants it) and
// output (which sends it); counts from the warm-up's end to the last frame.
template <class Draw, class Output>
TResult Run(TPtyDrain& pty, int w, int h, TCase c, int frames, Draw draw, Output output) {
    std::vector<uint16_t> cells(size_t(w) * h);
    auto show = [&](int k, TResult* r) {
        MakeFrame(cells, w, h, c, k);
        double t0 = NowSeconds();
        draw(cells);
        double t1 = NowSeconds();
        output(cells);
        double t2 = NowSeconds();
        if (r) {
            r->Total += t2 - t0;
            r->Output += t2 - t1;
        }
    };
    for (int k = 0; k < 8; ++k) show(k, nullptr);  // the first full draw and then some
    uint64_t drained0 = pty.WaitDrained();
    TIoCount io0 = ThreadIo();
    TResult r;
    for (int k = 8; k < 8 + frames; ++k) show(k, &r);
    TIoCount io1 = ThreadIo();
    uint64_t drained1 = pty.WaitDrained();
    r.Total /= frames;
    r.Output /= frames;
    r.Bytes = double(io1.Bytes - io0.Bytes) / frames;
    r.Writes = double(io1.Writes - io0.Writes) / frames;
    r.Checked = drained1 - drained0 == io1.Bytes - io0.Bytes;
    return r;
}

TResult RunOurs(int w, int h, TCase c, int frames, int colors) {
    TPtyDrain pty(w, h);
    TTerminalBackend backend(pty.Slave(), colors);
    TScreenFrame f;
    f.Width = w;
    f.Height = h;
    return Run(
        pty, w, h, c, frames, [](const std::vector<uint16_t>&) {},
        [&](const std::vector<uint16_t>& cells) {
            f.Cells = cells.data();
            backend.Flush(f);
        });
}

// typeahead false: no check for waiting input during refresh, so ncurses does not
// flush its output before each line to look for it.
TResult RunNcurses(int w, int h, TCase c, int frames, bool typeahead) {
    TPtyDrain pty(w, h);
    FILE* out = fdopen(dup(pty.Slave()), "w");
    FILE* in = fdopen(dup(pty.Slave()), "r");
    static std::vector<char> outBuf(1 << 20);
    setvbuf(out, outBuf.data(), _IOFBF, outBuf.size());
    SCREEN* scr = newterm("xterm-256color", out, in);
    if (!scr) {
        std::fprintf(stderr, "newterm failed\n");
        std::exit(1);
    }
    raw();
    noecho();
    nonl();
    curs_set(0);
    leaveok(stdscr, TRUE);
    if (!typeahead) ::typeahead(-1);
    start_color();
    // Our colour order (blue 1, green 2, cyan 3, red 4, ...) in curses' numbers.
    static const short kCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                     COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    for (int fg = 0; fg < 8; ++fg)
        for (int bg = 0; bg < 8; ++bg) init_pair(short(1 + fg * 8 + bg), kCurses[fg], kCurses[bg]);
    chtype attrOf[256];
    for (int a = 0; a < 128; ++a) attrOf[a] = COLOR_PAIR(1 + (a & 7) * 8 + (a >> 4 & 7)) | ((a & 8) ? A_BOLD : 0);
    TResult r = Run(
        pty, w, h, c, frames,
        [&](const std::vector<uint16_t>& cells) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint16_t cell = cells[size_t(y) * w + x];
                    mvaddch(y, x, chtype(cell & 0xFF) | attrOf[cell >> 8 & 0x7F]);
                }
        },
        [](const std::vector<uint16_t>&) { refresh(); });
    endwin();
    delscreen(scr);
    fclose(out);
    fclose(in);
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    setenv("TERM", "xterm-256color", 1);
    unsetenv("LINES");
    unsetenv("COLUMNS");
    int colors;
    {
        TPtyDrain probe(80, 25);
        colors = TerminalInfo::Load(probe.Slave()) ? TerminalInfo::Number("colors") : 8;
    }
    std::printf("TERM=xterm-256color (%d colours), %d rounds, median time per frame\n", colors, rounds);
    std::printf("%-8s %-11s %-8s %11s %11s %11s %9s\n", "size", "case", "output", "us/frame", "us output", "bytes/frm",
                "writes/frm");
    const int sizes[][2] = {{80, 25}, {200, 60}};
    const char* const kVariants[] = {"ours", "ncurses", "nc -tyah"};
    for (auto& s : sizes) {
        int w = s[0], h = s[1];
        for (TCase c : {TCase::All, TCase::One, TCase::None}) {
            int frames = c == TCase::All ? 2000000 / (w * h) : 2000;
            for (int variant = 0; variant < 3; ++variant) {
                std::vector<double> total, output;
                TResult last;
                bool checked = true;
                for (int r = 0; r < rounds; ++r) {
                    last = variant == 0 ? RunOurs(w, h, c, frames, colors) : RunNcurses(w, h, c, frames, variant == 1);
                    total.push_back(last.Total);
                    output.push_back(last.Output);
                    checked = checked && last.Checked;
                }
                std::printf("%3dx%-4d %-11s %-8s %11.1f %11.1f %11.1f %9.2f%s\n", w, h, CaseName(c), kVariants[variant],
                            Median(total) * 1e6, Median(output) * 1e6, last.Bytes, last.Writes,
                            checked ? "" : "  (master side count differs)");
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
