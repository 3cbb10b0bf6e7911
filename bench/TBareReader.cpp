/*
 * Measures how fast a child's terminal output can be drained, as a baseline. The parent reads the
 * master side to its end and only then reaps the child, because a child blocked on a full terminal
 * could not exit. A failed fork returns the default result, with Ok false.
 */
#include "bench/TBareReader.h"
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include "bench/BenchClock.h"

TBareRun TBareReader::Run(const std::string& program) {
    TBareRun run;
    double start = NowSeconds();
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return run;
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), (char*)nullptr);
        // A failed exec ends with 127, so Ok stays false.
        _exit(127);
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    static char buf[65536];
    for (;;) {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        ssize_t n = read(master, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EIO once the child side is gone
        run.Bytes += uint64_t(n);
        ++run.Reads;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(master);
    run.Seconds = NowSeconds() - start;
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}
