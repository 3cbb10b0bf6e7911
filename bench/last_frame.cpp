// From the scanner's exit to the flush that shows the finished scan (outcome
// lines written, the menu bar and status line back), with the beep option on, so
// that whatever the final beep costs is in the figure. The scanner prints a few
// lines, writes the monotonic clock to a file and exits; a headless backend
// notes the time of the first flush whose status line offers Alt-X again. After
// the scan returns the bench flushes once, as the program's event loop does
// before it waits.
//   last_frame <fake_scanner> [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "bench/BenchClock.h"
#include "bench/THeadlessScan.h"
#include "options/TOptionsDialog.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/TProgram.h"

namespace {
// Notes when a frame first shows the application's own status line.
class TTimedBackend : public THeadlessBackend {
public:
    void Flush(const TScreenFrame& frame) override {
        THeadlessBackend::Flush(frame);
        if (Shown > 0 || frame.Height <= 0) return;
        std::string last;
        for (int x = 0; x < frame.Width; ++x)
            last += char(frame.Cells[size_t(frame.Height - 1) * frame.Width + x] & 0xFF);
        if (last.find("Alt-X") != std::string::npos) Shown = NowSeconds();
    }
    double Shown = 0;
};
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <fake_scanner> [rounds]\n", argv[0]);
        return 2;
    }
    std::string scanner = std::filesystem::absolute(argv[1]);
    int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    auto owned = std::make_unique<TTimedBackend>();
    TTimedBackend* backend = owned.get();
    THeadlessScan scan(scanner, std::move(owned));
    scan.App->OptionsDialog->EnvironmentOptions->Value = eoColored | eoBeep;
    scan.Script("print Files checked: 3\\r\\n\nprint Files infected: 0\\r\\n\nstamp " + scan.Path("exit") + "\n");

    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        std::filesystem::remove(scan.Path("exit"));
        backend->Shown = 0;
        scan.Run();
        TProgram::FlushScreen();  // the event loop's flush before it waits
        long long exitNs = 0;
        std::ifstream(scan.Path("exit")) >> exitNs;
        if (exitNs == 0 || backend->Shown == 0) {
            std::fprintf(stderr, "round %d: no exit time or no final frame (%lld, %f; last row \"%s\")\n", r + 1,
                         exitNs, backend->Shown, THeadlessScan::Row(TScreen::ScreenHeight - 1).c_str());
            return 1;
        }
        ms.push_back((backend->Shown - double(exitNs) / 1e9) * 1000);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("scanner's exit to the finished scan's frame, %d rounds:", rounds);
    for (double m : ms) std::printf(" %.2f", m);
    std::printf(" ms | median %.2f ms, max %.2f ms (target 5 ms)\n", ms[ms.size() / 2], ms.back());
    return 0;
}
