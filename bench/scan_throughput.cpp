// A whole scan of the fake scanner's flood through the front end (application on
// a headless screen, report coloured, key poll, text window) against the bare
// pseudo-terminal reader of the same flood, alternating, in one run.
//   scan_throughput [--raw] <fake_scanner> [MB] [rounds]
//   scan_throughput [--raw] --bare <fake_scanner> [MB]   one bare read, for other harnesses:
//                                                        prints "bare <seconds> <bytes> <reads>"
// --raw: the scanner turns its terminal's output processing off (lines end in
// CR LF as written), so that the terminal's newline translation is not the limit.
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
#include "bench/TBareReader.h"
#include "bench/THeadlessScan.h"
#include "platform/screen/TScreen.h"
#include "scan/RunState.h"

namespace {
// The flood, and a last line that shows the run went all through.
std::string FloodScript(int mb, bool raw) {
    return std::string(raw ? "raw\n" : "") + "flood " + std::to_string(mb) + "\nprint END-OF-FLOOD\\r\\n\n";
}

bool Shown(const std::string& text) {
    for (int y = 0; y < TScreen::ScreenHeight; ++y)
        if (THeadlessScan::Row(y).find(text) != std::string::npos) return true;
    return false;
}

int BareOnly(const std::string& scanner, int mb, bool raw) {
    std::string script = "/tmp/scan_throughput." + std::to_string(getpid());
    std::ofstream(script) << FloodScript(mb, raw);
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
    bool raw = argc >= 2 && std::strcmp(argv[1], "--raw") == 0;
    if (raw) {
        --argc;
        ++argv;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--bare") == 0)
        return BareOnly(argv[2], argc > 3 ? std::atoi(argv[3]) : 50, raw);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s [--raw] <fake_scanner> [MB] [rounds]\n       %s [--raw] --bare <fake_scanner> [MB]\n",
                     argv[0], argv[0]);
        return 2;
    }
    std::string scanner = std::filesystem::absolute(argv[1]);  // the scan runs in its own directory
    int mb = argc > 2 ? std::atoi(argv[2]) : 50;
    int rounds = argc > 3 ? std::atoi(argv[3]) : 3;

    THeadlessScan scan(scanner);
    scan.Script(FloodScript(mb, raw));
    std::vector<double> ratios;
    double bareSum = 0, appSum = 0, cpuSum = 0;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which goes first, so that neither always runs on a warmer machine.
        TBareRun bare;
        double app = 0, user = 0, system = 0, bareUser = 0, bareSystem = 0;
        uint64_t flushes = 0;
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (round % 2 == 0)) {
                double user0, system0;
                CpuSeconds(user0, system0);
                bare = TBareReader::Run(scanner);
                CpuSeconds(bareUser, bareSystem);
                bareUser -= user0;
                bareSystem -= system0;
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
            std::fprintf(stderr, "round %d: %s did not run through\n", round + 1,
                         bare.Ok ? "the scan" : "the bare reader");
            return 1;
        }
        ratios.push_back(app / bare.Seconds);
        bareSum += bare.Seconds;
        appSum += app;
        cpuSum += user + system;
        std::printf(
            "round %d, %d MB%s: bare reader %.3f s (%.0f MB/s, %.0f B/read, CPU %.2f s) | front end %.3f s (%.0f MB/s, "
            "CPU %.2f s user + %.2f s system = %.1f ms/MB, %llu flushes, %.1f/s) | ratio %.3f\n",
            round + 1, mb, raw ? " raw" : "", bare.Seconds, double(bare.Bytes) / 1e6 / bare.Seconds,
            double(bare.Bytes) / double(bare.Reads), bareUser + bareSystem, app, double(mb) / app, user, system,
            (user + system) * 1000 / double(mb), (unsigned long long)flushes, double(flushes) / app,
            app / bare.Seconds);
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "front end / bare reader: median ratio %.3f, total ratio %.3f (target <= %s); CPU %.1f ms/MB; "
        "%.2f s/100 MB; peak RSS %ld KiB\n",
        Median(ratios), appSum / bareSum, raw ? "1.5" : "1.05", cpuSum * 1000 / (double(mb) * rounds),
        appSum * 100 / (double(mb) * rounds), usage.ru_maxrss);
    return 0;
}
