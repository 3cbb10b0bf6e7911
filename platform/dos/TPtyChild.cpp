#include "platform/dos/TPtyChild.h"
#include "platform/base/TimeSlice.h"
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include "platform/dos/DosPath.h"
#include "platform/dos/ProcessTree.h"

extern char** environ;

volatile sig_atomic_t TPtyChild::RunningGroup = 0;

namespace {
void SetWindowSizeOf(int fd, int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(fd, TIOCSWINSZ, &ws);
}

int DosErrorOf(int error) {
    switch (error) {
        case ENOENT: return dosFileNotFound;
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG: return dosPathNotFound;
        case ENOEXEC:
        case ELIBBAD: return dosBadFormat;
        case ENOMEM:
        case EAGAIN:
        case EMFILE:
        case ENFILE:
        case E2BIG: return dosOutOfMemory;
        default: return dosAccessDenied;
    }
}

// The child's terminal: output tabs expanded and NL sent as CR NL; input without
// echo or line editing, CR read as NL, signal keys on, and no flow control:
// Ctrl-S is a key like any other and never freezes the output.
void SetChildModes(int fd, int rows, int cols) {
    termios t;
    if (tcgetattr(fd, &t) == 0) {
        t.c_iflag = ICRNL | IUTF8;
        t.c_oflag = OPOST | ONLCR | TAB3;
        t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB)) | CS8 | CREAD;
        t.c_lflag = ISIG | IEXTEN;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &t);
    }
    SetWindowSizeOf(fd, rows, cols);
}

// Ours, with the terminal the child really has: TERM=dumb, COLUMNS and LINES of
// its window, and no TERMCAP that would describe ours.
std::vector<std::string> ChildEnvironment(int rows, int cols) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        bool replaced = false;
        for (const char* name : {"TERM=", "COLUMNS=", "LINES=", "TERMCAP="})
            replaced = replaced || std::strncmp(*e, name, std::strlen(name)) == 0;
        if (!replaced) env.emplace_back(*e);
    }
    env.emplace_back("TERM=dumb");
    env.emplace_back("COLUMNS=" + std::to_string(cols));
    env.emplace_back("LINES=" + std::to_string(rows));
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

void WriteErrno(int fd, int error) {
    while (write(fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
}

void CloseFrom(int first, int keep, int maxFd) {
    if (keep < first) {
        if (syscall(SYS_close_range, first, ~0U, 0) == 0) return;
    } else if ((keep == first || syscall(SYS_close_range, first, keep - 1, 0) == 0) &&
               syscall(SYS_close_range, keep + 1, ~0U, 0) == 0) {
        return;
    }
    for (int fd = first; fd < maxFd; ++fd)
        if (fd != keep) close(fd);
}

// In the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void StartChild(int slave, int report, int maxFd, const char* path, char* const* argv, char* const* envp) {
    sigset_t none;
    sigemptyset(&none);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The front end's short slice is for its keys, not for the program's work.
    AskTimeSlice(false);

    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) < 0) {
        WriteErrno(report, errno);
        _exit(127);
    }
    // The report pipe must not land on 0 to 2.
    if (report <= 2) {
        int moved = fcntl(report, F_DUPFD_CLOEXEC, 3);
        if (moved < 0) {
            _exit(127);
        }
        report = moved;
    }
    for (int fd = 0; fd <= 2; ++fd)
        if (dup2(slave, fd) < 0) {
            WriteErrno(report, errno);
            _exit(127);
        }
    CloseFrom(3, report, maxFd);
    execve(path, argv, envp);
    WriteErrno(report, errno);
    _exit(127);
}
}  // namespace

TPtyChild::~TPtyChild() {
    if (Pid > 0 && !reaped_) {
        SignalGroup(SIGKILL);
        Reap();
    }
    CloseMaster();
    if (PidFd >= 0) close(PidFd);
}

int TPtyChild::Spawn(const std::string& path, const std::vector<std::string>& argv, int rows, int cols) {
    // Everything the child needs is built before the fork.
    std::vector<std::string> args = argv, env = ChildEnvironment(rows, cols);
    std::vector<char*> argp = Pointers(args), envp = Pointers(env);
    long openMax = sysconf(_SC_OPEN_MAX);
    int maxFd = openMax > 0 && openMax < (1 << 20) ? int(openMax) : (1 << 16);

    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return dosOutOfMemory;
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return dosOutOfMemory;
    }
    int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        close(master);
        return dosOutOfMemory;
    }
    SetChildModes(slave, rows, cols);
    struct stat ttyStat;
    Tty = fstat(slave, &ttyStat) == 0 ? ttyStat.st_rdev : 0;
    // Whatever the child starts, in any session, stays ours to end.
    processtree::BecomeSubreaper();
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(slave);
        close(master);
        return dosOutOfMemory;
    }

    // No handler of ours may run in the child before it has reset them all.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &old);
    pid_t pid = fork();
    if (pid == 0) StartChild(slave, report[1], maxFd, path.c_str(), argp.data(), envp.data());
    int forkError = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    close(slave);
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        close(master);
        return forkError == ENOMEM || forkError == EAGAIN ? dosOutOfMemory : DosErrorOf(forkError);
    }
    Pid = pid;
    Master = master;
    RunningGroup = pid;

    // The exec either closed the report pipe (success) or wrote its errno.
    int error = 0;
    ssize_t n;
    do n = read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == sizeof error) {
        Reap();
        CloseMaster();
        return DosErrorOf(error);
    }

    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    PidFd = int(syscall(SYS_pidfd_open, pid, 0));
    if (PidFd >= 0) fcntl(PidFd, F_SETFD, FD_CLOEXEC);
    return dosOk;
}

bool TPtyChild::Ended() {
    if (reaped_) return true;
    siginfo_t info;
    info.si_pid = 0;
    return waitid(P_PID, id_t(Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == Pid;
}

void TPtyChild::SignalGroup(int sig) {
    // The group id cannot be reused while the child is not reaped.
    if (Pid > 0 && !reaped_) kill(-Pid, sig);
}

void TPtyChild::Reap() {
    if (Pid <= 0 || reaped_) return;
    if (RunningGroup == Pid) RunningGroup = 0;
    int status;
    while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

// On the master: the kernel resizes the terminal and, when the size changed,
// sends SIGWINCH to its foreground process group.
void TPtyChild::SetWindowSize(int rows, int cols) {
    if (Master >= 0) SetWindowSizeOf(Master, rows, cols);
}

void TPtyChild::CloseMaster() {
    if (Master >= 0) close(Master);
    Master = -1;
}
