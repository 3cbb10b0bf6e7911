// A whole scan of the fake scanner's flood through the front end (application on
// a headless screen, report coloured, key poll, text window) against the bare
// pseudo-terminal reader of the same flood, alternating, in one run.
//   scan_throughput <fake_scanner> [MB] [rounds]
//   scan_throughput --bare <fake_scanner> [MB]   one bare read, for other harnesses:
//                                                prints "bare <seconds> <bytes> <reads>"
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "bench/BareReader.h"
#include "bench/HeadlessScan.h"
#include "platform/screen/TScreen.h"
#include "scan/RunState.h"

namespace {
// The flood, and a last line that shows the run went all through.
std::string FloodScript(int mb) { return "flood " + std::to_string(mb) + "\nprint END-OF-FLOOD\\r\\n\n"; }

bool Shown(const std::string& text) {
    for (int y = 0; y < TScreen::ScreenHeight; ++y)
        if (THeadlessScan::Row(y).find(text) != std::string::npos) return true;
    return false;
}

int BareOnly(const std::string& scanner, int mb) {
    std::string script = "/tmp/scan_throughput." + std::to_string(getpid());
    std::ofstream(script) << FloodScript(mb);
    setenv("FAKE_SCANNER_SCRIPT", script.c_str(), 1);
    TBareRun run = TBareReader::Run(scanner);
    unlink(script.c_str());
    if (!run.Ok) return 1;
    std::printf("bare %.6f %llu %llu\n", run.Seconds, (unsigned long long)run.Bytes, (unsigned long long)run.Reads);
    return 0;
}

// CPU seconds this process has used, user and system.
void CpuSeconds(double& user, double& system) {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    user = double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6;
    system = double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--bare") == 0)
        return BareOnly(argv[2], argc > 3 ? std::atoi(argv[3]) : 50);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <fake_scanner> [MB] [rounds]\n       %s --bare <fake_scanner> [MB]\n",
                     argv[0], argv[0]);
        return 2;
    }
    std::string scanner = std::filesystem::absolute(argv[1]);  // the scan runs in its own directory
    int mb = argc > 2 ? std::atoi(argv[2]) : 50;
    int rounds = argc > 3 ? std::atoi(argv[3]) : 3;

    THeadlessScan scan(scanner);
    scan.Script(FloodScript(mb));
    std::vector<double> ratios;
    double bareSum = 0, appSum = 0;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which goes first, so that neither always runs on a warmer machine.
        TBareRun bare;
        double app = 0, user = 0, system = 0;
        uint64_t flushes = 0;
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (round % 2 == 0)) {
                bare = TBareReader::Run(scanner);
            } else {
                uint64_t before = TScreen::FlushCount;
                double user0, system0;
                CpuSeconds(user0, system0);
                app = scan.Run();
                CpuSeconds(user, system);
                user -= user0;
                system -= system0;
                flushes = TScreen::FlushCount - before;
            }
        }
        bool whole = !Aborted && Shown("END-OF-FLOOD");
        if (!bare.Ok || !whole) {
            std::fprintf(stderr, "round %d: %s did not run through\n", round + 1, bare.Ok ? "the scan" : "the bare reader");
            return 1;
        }
        ratios.push_back(app / bare.Seconds);
        bareSum += bare.Seconds;
        appSum += app;
        std::printf("round %d, %d MB: bare reader %.3f s (%.0f MB/s, %.0f B/read) | front end %.3f s (%.0f MB/s, "
                    "CPU %.2f s user + %.2f s system, %llu flushes, %.1f/s) | ratio %.3f\n",
                    round + 1, mb, bare.Seconds, double(bare.Bytes) / 1e6 / bare.Seconds,
                    double(bare.Bytes) / double(bare.Reads), app, double(mb) / app, user, system, (unsigned long long)flushes,
                    double(flushes) / app, app / bare.Seconds);
    }
    std::printf("front end / bare reader: median ratio %.3f, total ratio %.3f (target <= 1.15)\n", Median(ratios),
                appSum / bareSum);
    return 0;
}
