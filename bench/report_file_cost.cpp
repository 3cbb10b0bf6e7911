// What keeping the report costs a scan: the fake scanner's flood through the
// application on a headless screen with the report file written and without it,
// alternating in one run; then the peak memory of one whole scan of a long flood
// each way, each in a process of its own.
//   report_file_cost <fake_scanner> [MB] [rounds] [memory MB]
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "bench/THeadlessScan.h"
#include "scan/RunState.h"

namespace {
std::string FloodScript(int mb) { return "flood " + std::to_string(mb) + "\n"; }

// CPU seconds used, user and system together: by the whole process, or by the
// calling thread (the one on the output path).
double CpuSeconds(int who = RUSAGE_SELF) {
    rusage u;
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One scan in a child process; its peak resident memory in KB, -1 on failure.
long PeakKb(const std::string& scanner, int mb, bool file) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        long kb = -1;
        {
            THeadlessScan scan(scanner);
            scan.App->ScanJob.Report.WriteFiles = file;
            scan.Script(FloodScript(mb));
            scan.Run();
            std::error_code ec;
            if (file) std::filesystem::remove(scan.App->ScanJob.Report.File.Path(), ec);
            rusage u;
            getrusage(RUSAGE_SELF, &u);
            if (!Aborted) kb = u.ru_maxrss;
        }
        (void)!write(fds[1], &kb, sizeof kb);
        _exit(0);
    }
    close(fds[1]);
    long kb = -1;
    if (pid < 0 || read(fds[0], &kb, sizeof kb) != sizeof kb) kb = -1;
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return kb;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <fake_scanner> [MB] [rounds] [memory MB]\n", argv[0]);
        return 2;
    }
    std::string scanner = std::filesystem::absolute(argv[1]);
    int mb = argc > 2 ? std::atoi(argv[2]) : 50;
    int rounds = argc > 3 ? std::atoi(argv[3]) : 6;
    int memoryMb = argc > 4 ? std::atoi(argv[4]) : 200;

    std::vector<double> ratios, cpuRatios, mainRatios;
    double onSum = 0, offSum = 0, onCpuSum = 0, offCpuSum = 0, onMainSum = 0, offMainSum = 0;
    {
        THeadlessScan scan(scanner);
        scan.Script(FloodScript(mb));
        for (int round = 0; round < rounds; ++round) {
            double on = 0, off = 0, onCpu = 0, offCpu = 0, onMain = 0, offMain = 0;
            // Alternate which goes first, so that neither always runs on a warmer machine.
            for (int k = 0; k < 2; ++k) {
                bool file = (k == 0) == (round % 2 == 0);
                scan.App->ScanJob.Report.WriteFiles = file;
                double cpu = CpuSeconds(), main = CpuSeconds(RUSAGE_THREAD);
                double t = scan.Run();
                (file ? onCpu : offCpu) = CpuSeconds() - cpu;
                (file ? onMain : offMain) = CpuSeconds(RUSAGE_THREAD) - main;
                if (file) {
                    // The file holds the whole flood; it goes at once, so that the scratch
                    // directory does not fill the disk.
                    const std::string& path = scan.App->ScanJob.Report.File.Path();
                    std::error_code ec;
                    uintmax_t size = std::filesystem::file_size(path, ec);
                    if (ec || size < uintmax_t(mb) * 900000) {
                        std::fprintf(stderr, "round %d: the report file holds %ju bytes\n", round + 1, ec ? 0 : size);
                        return 1;
                    }
                    std::filesystem::remove(path, ec);
                }
                if (Aborted) {
                    std::fprintf(stderr, "round %d: the scan was stopped\n", round + 1);
                    return 1;
                }
                (file ? on : off) = t;
            }
            ratios.push_back(on / off);
            cpuRatios.push_back(onCpu / offCpu);
            mainRatios.push_back(onMain / offMain);
            onMainSum += onMain;
            offMainSum += offMain;
            onSum += on;
            offSum += off;
            onCpuSum += onCpu;
            offCpuSum += offCpu;
            std::printf(
                "round %d, %d MB: file on %.3f s (CPU %.3f s, main thread %.3f s) | off %.3f s (CPU %.3f s, "
                "main thread %.3f s) | ratio %.3f\n",
                round + 1, mb, on, onCpu, onMain, off, offCpu, offMain, on / off);
        }
    }
    std::printf(
        "report file on / off: median ratio %.3f, total ratio %.3f (target <= 1.03); "
        "CPU: median ratio %.3f, total ratio %.3f; main thread's CPU: median ratio %.3f, total ratio %.3f\n",
        Median(ratios), onSum / offSum, Median(cpuRatios), onCpuSum / offCpuSum, Median(mainRatios),
        onMainSum / offMainSum);

    for (int round = 0; round < 2; ++round) {
        long on = 0, off = 0;
        for (int k = 0; k < 2; ++k) {
            bool file = (k == 0) == (round % 2 == 0);
            (file ? on : off) = PeakKb(scanner, memoryMb, file);
        }
        if (on < 0 || off < 0) {
            std::fprintf(stderr, "memory round %d: a scan failed\n", round + 1);
            return 1;
        }
        std::printf("peak memory, %d MB report: file on %ld KB | off %ld KB | difference %ld KB (target <= 1024)\n",
                    memoryMb, on, off, on - off);
    }
    return 0;
}
