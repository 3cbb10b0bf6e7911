// Cost of a terminal flush: every cell changed, and nothing changed, for a
// classic 80x25 screen and a large 200x60 one, written to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include "platform/screen/TTerminalBackend.h"

namespace {

// A screen like the application's: framed windows of text, with the
// attribute changing every few cells, shifted by seed so two screens differ
// in every cell.
std::vector<uint16_t> SampleScreen(int w, int h, int seed) {
    static const char kText[] = "Scanning C:\\DOS\\COMMAND.COM ... OK  \x8F\xE0\xA8\xA2\xA5\xE2 ";
    const uint16_t kAttrs[] = {0x1F, 0x1E, 0x70, 0x4F, 0x30, 0x9F};
    std::vector<uint16_t> cells(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t ch;
            if (y == 0 || y == h - 1)
                ch = 0xCD;
            else if (x == 0 || x == w - 1)
                ch = 0xBA;
            else
                ch = uint8_t(kText[(x + y * 7 + seed) % (sizeof kText - 1)]);
            if ((seed & 1) && (x + y) % 3 == 0) ch = uint8_t(ch == ' ' ? '.' : ' ');
            uint16_t attr = kAttrs[((x / 9) + y + seed) % 6];
            cells[size_t(y) * w + x] = uint16_t(attr << 8 | ch);
        }
    return cells;
}

TScreenFrame Frame(const std::vector<uint16_t>& cells, int w, int h) {
    TScreenFrame f;
    f.Cells = cells.data();
    f.Width = w;
    f.Height = h;
    return f;
}

void FullChange(benchmark::State& state) {
    int w = int(state.range(0)), h = int(state.range(1));
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    TTerminalBackend backend(fd, 16);
    auto a = SampleScreen(w, h, 0), b = SampleScreen(w, h, 1);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] == b[i]) b[i] ^= 0x0100;  // every cell differs
    backend.Flush(Frame(a, w, h));
    uint64_t bytes0 = backend.BytesWritten(), calls0 = backend.WriteCalls();
    bool flip = false;
    for (auto _ : state) {
        backend.Flush(Frame(flip ? a : b, w, h));
        flip = !flip;
    }
    state.counters["bytes_per_frame"] = double(backend.BytesWritten() - bytes0) / double(state.iterations());
    state.counters["writes_per_frame"] = double(backend.WriteCalls() - calls0) / double(state.iterations());
    state.SetBytesProcessed(int64_t(backend.BytesWritten() - bytes0));
    close(fd);
}

void Unchanged(benchmark::State& state) {
    int w = int(state.range(0)), h = int(state.range(1));
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    TTerminalBackend backend(fd, 16);
    auto a = SampleScreen(w, h, 0);
    backend.Flush(Frame(a, w, h));
    uint64_t bytes0 = backend.BytesWritten();
    for (auto _ : state) backend.Flush(Frame(a, w, h));
    state.counters["bytes_per_frame"] = double(backend.BytesWritten() - bytes0) / double(state.iterations());
    close(fd);
}

}  // namespace

BENCHMARK(FullChange)->Args({80, 25})->Args({200, 60});
BENCHMARK(Unchanged)->Args({80, 25})->Args({200, 60});
BENCHMARK_MAIN();
