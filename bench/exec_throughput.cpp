// Time for the fake scanner's flood through ExecProgram (no-op video handler, and
// a handler that writes into the text window) against a bare pseudo-terminal
// reader (forkpty, poll, 64 KiB reads) of the same flood, in one run.
//   exec_throughput <fake_scanner> [MB]
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include "platform/bios/TTextWindow.h"
#include "platform/bios/VideoService.h"
#include "platform/dos/ProgramExec.h"
#include "platform/input/TKeyboard.h"
#include "platform/screen/THeadlessBackend.h"
#include "platform/screen/TScreen.h"

namespace {
uint64_t bytes = 0;
// Does the least a handler can, so the run shows the cost of ExecProgram itself; each call counts
// as one byte.
void Count(uint8_t, uint8_t) { ++bytes; }
void ToWindow(uint8_t ah, uint8_t al) {
    // 0x0E is the BIOS teletype function, with the character in al; other video calls are ignored.
    if (ah == 0x0E) TTextWindow::Write(al);
}

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double BareReader(const std::string& program, uint64_t& total, uint64_t& reads) {
    double start = Now();
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), (char*)nullptr);
        _exit(127);
    }
    // Static, so the 64 KiB stay off the stack.
    static char buf[65536];
    total = reads = 0;
    for (;;) {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) continue;
        ssize_t n = read(master, buf, sizeof buf);
        // On Linux, reading the master fails with EIO once the child's side is closed, so an error
        // is the normal end here.
        if (n <= 0) break;
        total += uint64_t(n);
        ++reads;
    }
    waitpid(pid, nullptr, 0);
    close(master);
    return Now() - start;
}

// Only ExecProgram is inside the timed span, not the handler changes. An error is printed, yet the
// elapsed time is still returned.
double Exec(const std::string& program, void (*handler)(uint8_t, uint8_t)) {
    SetVideoVector(handler);
    double start = Now();
    int error = ExecProgram(program, "");
    double elapsed = Now() - start;
    SetVideoVector(nullptr);
    if (error != 0) std::fprintf(stderr, "ExecProgram: DOS error %d\n", error);
    return elapsed;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <fake_scanner> [MB]\n", argv[0]);
        return 2;
    }
    std::string program = argv[1];
    int mb = argc > 2 ? std::atoi(argv[2]) : 50;
    // The process id keeps runs made at the same time from sharing a script.
    std::string script = "/tmp/exec_throughput." + std::to_string(getpid());
    std::ofstream(script) << "flood " << mb << "\n";
    // Set before the first run, since the bare reader's child takes its script from the inherited
    // environment.
    setenv("FAKE_SCANNER_SCRIPT", script.c_str(), 1);

    TScreen::Init(std::make_unique<THeadlessBackend>(80, 25));
    TKeyboard::Init(-1);
    // Rows 2 to 24 of 25, leaving the top and bottom rows outside the window.
    TTextWindow::Window(1, 2, 80, 24);

    for (int round = 0; round < 2; ++round) {
        uint64_t total, reads;
        double bare = BareReader(program, total, reads);
        // Cleared for each round, so the printed call count belongs to the no-op run alone;
        // ToWindow does not touch it.
        bytes = 0;
        double exec = Exec(program, Count);
        double window = Exec(program, ToWindow);
        // MB in the rates means 10^6 bytes: 50,000,000 bytes in 0.5 s prints as 100 MB/s.
        // FlushCount is not reset between rounds here.
        std::printf(
            "%d MB: bare reader %.3f s (%.0f MB/s, %.0f B/read) | ExecProgram no-op %.3f s (%.0f MB/s, %llu calls) "
            "| into text window %.3f s | flushes %llu\n",
            mb, bare, double(total) / 1e6 / bare, double(total) / double(reads), exec, double(bytes) / 1e6 / exec,
            (unsigned long long)bytes, window, (unsigned long long)TScreen::FlushCount);
    }
    unlink(script.c_str());
    TScreen::Done();
    return 0;
}
