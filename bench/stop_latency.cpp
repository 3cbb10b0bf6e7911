// Esc during a scan until the scanner's process group is gone: a scanner that
// floods its terminal, one that prints a progress dot ten times a second, one
// that ignores SIGTERM as well (it goes only with the SIGKILL after the grace),
// and, when given, the real virotrap scanning the root file system with a test
// database. A tick handler types Esc half a second into the run; the time runs
// until the scan returns, which it does only after the group was killed and the
// scanner reaped. kill(-pgid, 0) then confirms the group is gone.
// The kinds "typed on the terminal" write the Esc byte into the keyboard's input,
// as a terminal would, so that the time includes the wait that tells a lone Esc
// from an Alt prefix; the others put the decoded key into the keyboard buffer.
//   stop_latency <fake_scanner> [rounds [<virotrap> <database>]]
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <stdlib.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "bench/BenchClock.h"
#include "bench/THeadlessScan.h"
#include "platform/base/KeyCodes.h"
#include "platform/dos/TChildRun.h"
#include "platform/input/TKeyboard.h"
#include "platform/input/TTermDecoder.h"
#include "options/TOptionsDialog.h"
#include "scan/RunState.h"

namespace {
constexpr int kEscTick = 9;  // about 0.5 s into the run

struct TStop {
    double Latency = -1;  // seconds from the Esc to the scan's return
    bool GroupGone = false;
    bool Stopped = false;  // the run ended as aborted
};

// keyFd: where the Esc byte is written, or -1 to put the key into the buffer.
// running: true once the scanner is known to be at work; the pid file, when it
// writes one, tells whether its group is gone afterwards.
TStop StopOnce(THeadlessScan& scan, int keyFd, const std::function<bool()>& running) {
    std::string pidFile = scan.Path("pid");
    std::filesystem::remove(pidFile);
    int ticks = 0;
    double typed = 0;
    THeadlessScan::OnTick = [&] {
        if (typed == 0 && ++ticks >= kEscTick && running()) {
            typed = NowSeconds();
            if (keyFd >= 0) {
                if (write(keyFd, "\x1b", 1) != 1) typed = 0;
            } else {
                THeadlessScan::Key(kbEsc);
            }
        }
    };
    scan.Run();
    double back = NowSeconds();
    THeadlessScan::OnTick = nullptr;

    TStop stop;
    pid_t pid = 0, pgid = 0;
    std::ifstream(pidFile) >> pid >> pgid;
    // A scanner without a pid file: the scan returns only once it is reaped.
    stop.GroupGone = !std::filesystem::exists(pidFile) || (pgid > 0 && kill(-pgid, 0) != 0 && errno == ESRCH);
    stop.Stopped = Aborted;
    if (typed > 0) stop.Latency = back - typed;
    return stop;
}

void Report(const char* name, const std::vector<TStop>& stops, double target) {
    std::vector<double> ms;
    bool allGone = true, allStopped = true;
    for (const TStop& s : stops) {
        if (s.Latency >= 0) ms.push_back(s.Latency * 1000);
        allGone = allGone && s.GroupGone;
        allStopped = allStopped && s.Stopped && s.Latency >= 0;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-38s", name);
    for (double m : ms) std::printf(" %6.1f", m);
    if (!ms.empty())
        std::printf(" ms | median %.1f ms, max %.1f ms (target %s)", ms[ms.size() / 2], ms.back(),
                    target > 0 ? (std::to_string(int(target)) + " ms").c_str() : "grace + a tick");
    std::printf(" | group gone: %s | stopped: %s\n", allGone ? "yes" : "NO", allStopped ? "yes" : "NO");
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc == 4) {
        std::fprintf(stderr, "usage: %s <fake_scanner> [rounds [<virotrap> <database>]]\n", argv[0]);
        return 2;
    }
    std::string scanner = std::filesystem::absolute(argv[1]);
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    // The keyboard reads the terminal's bytes from a pipe.
    int keys[2];
    if (pipe2(keys, O_CLOEXEC) != 0) return 1;

    struct TKind {
        const char* Name;
        std::string Script;
        double Target;
        bool ThroughTerminal;
    };
    // The flood and the dots last far longer than the Esc takes to come.
    const TKind kinds[] = {
        {"printing, Esc typed on the terminal:", "pid pid\nflood 2000\n", 30, true},
        {"progress, Esc typed on the terminal:", "pid pid\ndots 100000 100\n", 40, true},
        {"printing scanner:", "pid pid\nflood 2000\n", 100, false},
        {"printing, ignores SIGTERM:", "pid pid\nignore_term\nflood 2000\n", 0, false},
    };
    std::printf("Esc to the end of the scan, %d rounds each (grace %d ms, lone Esc after %d ms)\n", rounds,
                TChildRun::kGraceMs, int(TTermDecoder::EscTimeoutMs));
    {
        THeadlessScan scan(scanner);
        TKeyboard::Init(keys[0]);
        for (const TKind& kind : kinds) {
            scan.Script(kind.Script);
            std::vector<TStop> stops;
            for (int r = 0; r < rounds; ++r)
                stops.push_back(StopOnce(scan, kind.ThroughTerminal ? keys[1] : -1,
                                         [&] { return std::filesystem::exists(scan.Path("pid")); }));
            Report(kind.Name, stops, kind.Target);
        }
    }
    if (argc > 4) {
        // The real scanner on the root file system, every file, the given database.
        THeadlessScan scan(std::filesystem::absolute(argv[3]));
        TKeyboard::Init(keys[0]);
        scan.App->OptionsDialog->AdditionalOptions->SetText("/g /d:" + std::filesystem::absolute(argv[4]).string());
        std::vector<TStop> stops;
        for (int r = 0; r < rounds; ++r)
            stops.push_back(StopOnce(scan, keys[1], [] {
                for (int y = 1; y < 24; ++y)
                    if (THeadlessScan::Row(y).find("Checking disk C:") != std::string::npos) return true;
                return false;
            }));
        Report("virotrap, Esc typed on the terminal:", stops, 40);
    }
    TKeyboard::Init(-1);
    close(keys[0]);
    close(keys[1]);
    return 0;
}
