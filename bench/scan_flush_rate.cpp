// How often the terminal is flushed during a scan: a flood of 3 s (ended by an
// Esc from the tick handler) gives flushes per second and the clock's changes on
// the flushed screen; a burst of output followed by 500 ms of quiet gives the
// time from the scanner's last write to the flush that shows it.
//   scan_flush_rate <fake_scanner>
#include <sys/stat.h>
#include <time.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "bench/BenchClock.h"
#include "bench/THeadlessScan.h"
#include "platform/base/KeyCodes.h"
#include "scan/RunState.h"

namespace {
double RealNow() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A headless screen that notes when each flush came and what it showed of the
// clock and of a marker text.
class TTimedBackend : public THeadlessBackend {
public:
    struct TFlush {
        double At;    // monotonic
        double Real;  // wall clock, to compare with file times
        std::string Clock;
        bool Marked;
    };

    void Flush(const TScreenFrame& frame) override {
        THeadlessBackend::Flush(frame);
        TFlush f{NowSeconds(), RealNow(), Text(71, 0, 8), false};
        if (!Marker.empty())
            for (int y = 0; y < Height && !f.Marked; ++y)
                f.Marked = Text(0, y, Width).find(Marker) != std::string::npos;
        Log.push_back(f);
    }
    std::string Text(int x, int y, int n) const {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(CellAt(x + i, y) & 0xFF);
        return s;
    }

    std::string Marker;
    std::vector<TFlush> Log;
};

void Flood(THeadlessScan& scan, TTimedBackend& screen) {
    constexpr double kSeconds = 3.0;
    scan.Script("flood 2000\n");
    screen.Log.clear();
    double start = NowSeconds(), typed = 0;
    THeadlessScan::OnTick = [&] {
        if (typed == 0 && NowSeconds() - start >= kSeconds) {
            typed = NowSeconds();
            THeadlessScan::Key(kbEsc);
        }
    };
    scan.Run();
    THeadlessScan::OnTick = nullptr;

    // The flushes while the flood ran, and the most in any one second of it.
    std::vector<double> at;
    std::vector<std::string> clocks;
    std::vector<double> clockChanged;
    for (const auto& f : screen.Log) {
        if (f.At < start || f.At > typed) continue;
        at.push_back(f.At);
        if (clocks.empty() || clocks.back() != f.Clock) {
            clocks.push_back(f.Clock);
            clockChanged.push_back(f.At);
        }
    }
    size_t busiest = 0;
    for (size_t i = 0, j = 0; i < at.size(); ++i) {
        while (at[i] - at[j] >= 1.0) ++j;
        busiest = std::max(busiest, i - j + 1);
    }
    double widestGap = 0;
    for (size_t i = 1; i < clockChanged.size(); ++i)
        widestGap = std::max(widestGap, clockChanged[i] - clockChanged[i - 1]);
    double seconds = typed - start;
    std::printf("flood for %.2f s: %zu flushes, %.1f a second, at most %zu in any 1 s (target <= 30)%s\n", seconds,
                at.size(), double(at.size()) / seconds, busiest, Aborted ? "" : " [the Esc did not stop it]");
    std::printf("clock on the flushed screen:");
    for (const auto& c : clocks) std::printf(" %s", c.c_str());
    std::printf(" | %zu texts, widest gap between changes %.3f s (target: changes every second)\n", clocks.size(),
                widestGap);
}

void Quiet(THeadlessScan& scan, TTimedBackend& screen) {
    // The stamp file's time is when the marker line had been written.
    scan.Script("flood 5\nprint QUIET-MARK\\r\\n\npid stamp\nsleep 500\n");
    std::filesystem::remove(scan.Path("stamp"));
    screen.Log.clear();
    screen.Marker = "QUIET-MARK";
    scan.Run();
    screen.Marker.clear();

    struct stat st;
    if (stat(scan.Path("stamp").c_str(), &st) != 0) {
        std::printf("quiet phase: the scanner left no stamp\n");
        return;
    }
    double written = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    auto shown = std::find_if(screen.Log.begin(), screen.Log.end(), [](const auto& f) { return f.Marked; });
    if (shown == screen.Log.end()) {
        std::printf("quiet phase: the marker line was never flushed\n");
        return;
    }
    // Flushes while the scanner is quiet: the ticks' (nothing on the screen changes but the clock).
    size_t during = 0;
    for (auto f = shown + 1; f != screen.Log.end(); ++f)
        if (f->Real < written + 0.5) ++during;
    std::printf(
        "quiet phase: the last line is flushed %.1f ms after it was written (target within one tick, 55 ms; "
        "file times are good to a few ms); %zu more flushes in the 500 ms of quiet\n",
        (shown->Real - written) * 1000, during);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <fake_scanner>\n", argv[0]);
        return 2;
    }
    auto backend = std::make_unique<TTimedBackend>();
    TTimedBackend& screen = *backend;
    THeadlessScan scan(std::filesystem::absolute(argv[1]), std::move(backend));
    Flood(scan, screen);
    Quiet(scan, screen);
    return 0;
}
