#include "platform/dos/ProcessTree.h"
#include "platform/base/MonotonicClock.h"
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kMaxProcesses = 4096;

struct TProc {
    pid_t Pid;
    pid_t Parent;
};

// Reads up to size-1 bytes of a small /proc file into buf; -1 on failure.
ssize_t ReadSmall(const char* path, char* buf, size_t size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t n;
    do n = read(fd, buf, size - 1);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n >= 0) buf[n] = 0;
    return n;
}

// Decimal text to a number; stops at the first non-digit.
long Number(const char* s) {
    long v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10 + (*s++ - '0');
    return v;
}

// "/proc/<pid>/<leaf>" into buf, without snprintf (not async-signal-safe).
void ProcPath(char* buf, pid_t pid, const char* leaf) {
    char digits[16];
    int n = 0;
    unsigned long v = static_cast<unsigned long>(pid);
    do digits[n++] = char('0' + v % 10);
    while ((v /= 10) && n < 15);
    char* p = buf;
    for (const char* s = "/proc/"; *s;) *p++ = *s++;
    while (n) *p++ = digits[--n];
    *p++ = '/';
    while (*leaf) *p++ = *leaf++;
    *p = 0;
}

// The fields of /proc/<pid>/stat after the command name (which may hold
// anything, so they follow its last ')'), read into buf: the state first, then
// the parent and the others, one space between them; null when it cannot be read.
char* StatFields(pid_t pid, char (&buf)[512]) {
    char path[48];
    ProcPath(path, pid, "stat");
    if (ReadSmall(path, buf, sizeof buf) <= 0) return nullptr;
    char* close = std::strrchr(buf, ')');
    return close && close[1] == ' ' && close[2] ? close + 2 : nullptr;
}

// The parent of pid (the field after the state); -1 when it cannot be read.
pid_t ParentOf(pid_t pid) {
    char buf[512];
    char* state = StatFields(pid, buf);
    if (!state || state[1] != ' ') return -1;
    return pid_t(Number(state + 2));
}

// Calls f(name) for each entry of the open folder dir whose name is a number (a
// process or a thread), until f returns false. Async-signal-safe: the entries
// are read with the system call itself.
template <class F>
void ForEachNumericEntry(int dir, F f) {
    alignas(8) char buf[4096];
    for (;;) {
        long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (long off = 0; off < n;) {
            // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
            auto* rec = reinterpret_cast<unsigned char*>(buf + off);
            uint16_t reclen;
            std::memcpy(&reclen, rec + 16, sizeof reclen);
            const char* name = reinterpret_cast<const char*>(rec + 19);
            off += reclen;
            if (name[0] >= '1' && name[0] <= '9' && !f(name)) return;
        }
    }
}

int AllProcesses(TProc* procs, int max) {
    int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    int count = 0;
    ForEachNumericEntry(dir, [&](const char* name) {
        pid_t pid = pid_t(Number(name));
        pid_t parent = ParentOf(pid);
        if (parent >= 0) procs[count++] = {pid, parent};
        return count < max;
    });
    close(dir);
    return count;
}

void SleepUs(long us) {
    timespec t = {us / 1000000, (us % 1000000) * 1000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

void SleepMs(long ms) { SleepUs(ms * 1000); }

// Appends the children of every thread of pid (from /proc/<pid>/task/<tid>/children)
// to out; false when the kernel keeps no such lists (or pid is gone).
bool AddChildren(pid_t pid, pid_t* out, int& found, int max) {
    char path[64];
    ProcPath(path, pid, "task");
    int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    bool listed = false;
    ForEachNumericEntry(dir, [&](const char* tid) {
        int fd = openat(dir, tid, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return true;
        int list = openat(fd, "children", O_RDONLY | O_CLOEXEC);
        close(fd);
        if (list < 0) return true;
        listed = true;
        // "pid pid pid " in as many reads as it takes; a number may span two.
        char buf[1024];
        long value = 0;
        bool inNumber = false;
        for (;;) {
            ssize_t got = read(list, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            for (ssize_t i = 0; i < got; ++i) {
                if (buf[i] >= '0' && buf[i] <= '9') {
                    value = value * 10 + (buf[i] - '0');
                    inNumber = true;
                } else if (inNumber) {
                    if (found < max) out[found++] = pid_t(value);
                    value = 0;
                    inNumber = false;
                }
            }
        }
        if (inNumber && found < max) out[found++] = pid_t(value);
        close(list);
        return true;
    });
    close(dir);
    return listed;
}

// Reaps those of pids that are our own children and have ended; returns how many are left.
int ReapEnded(pid_t* pids, int count) {
    int left = 0;
    for (int i = 0; i < count; ++i) {
        int status;
        pid_t r = waitpid(pids[i], &status, WNOHANG);
        if (r == pids[i] || (r < 0 && errno == ECHILD && kill(pids[i], 0) != 0)) continue;
        pids[left++] = pids[i];
    }
    return left;
}
}  // namespace

namespace processtree {

void BecomeSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

bool Ending(pid_t pid) {
    char buf[512];
    // "S ppid pgrp session tty tpgid flags ...": the state, then the flags
    // six fields on.
    const char* field = StatFields(pid, buf);
    if (!field || *field == 'Z' || *field == 'X') return true;
    for (int skip = 0; skip < 6 && field; ++skip)
        if ((field = std::strchr(field, ' '))) ++field;
    constexpr long kExiting = 0x4;  // PF_EXITING
    return !field || (Number(field) & kExiting) != 0;
}

int Descendants(pid_t root, pid_t* out, int max) {
    // Breadth first: out holds the found ones, each pass adds the children of
    // the next one found. The kernel's lists of each thread's children cost a
    // few reads per descendant; a kernel without them is walked whole instead.
    int found = 0;
    if (AddChildren(root, out, found, max)) {
        for (int scanned = 0; scanned < found; ++scanned) AddChildren(out[scanned], out, found, max);
        return found;
    }
    TProc procs[kMaxProcesses];
    int n = AllProcesses(procs, kMaxProcesses);
    int scanned = 0;
    pid_t parent = root;
    for (;;) {
        for (int i = 0; i < n && found < max; ++i)
            if (procs[i].Parent == parent && procs[i].Pid != root) out[found++] = procs[i].Pid;
        if (scanned >= found) break;
        parent = out[scanned++];
    }
    return found;
}

namespace {
// sig to each of pids; SIGCONT after any other signal than SIGKILL, so that a
// stopped process acts on it.
void SignalEach(const pid_t* pids, int n, int sig) {
    for (int i = 0; i < n; ++i) {
        kill(pids[i], sig);
        if (sig != SIGKILL) kill(pids[i], SIGCONT);
    }
}
}  // namespace

void SignalDescendants(pid_t root, int sig) {
    pid_t pids[kMaxProcesses];
    SignalEach(pids, Descendants(root, pids, kMaxProcesses), sig);
}

void EndDescendants(pid_t root, int graceMs) {
    static pid_t pids[kMaxProcesses];
    int n = Descendants(root, pids, kMaxProcesses);
    if (n == 0) return;
    SignalEach(pids, n, SIGTERM);
    uint64_t end = MonotonicMs() + uint64_t(graceMs);
    // Most end within a few milliseconds of the signal (a program that ends
    // its own children first): look again every half millisecond for the
    // first 20 ms, then every 10 ms, so a stop is not held up by the wait's step.
    const uint64_t soon = MonotonicMs() + 20;
    for (;;) {
        n = ReapEnded(pids, Descendants(root, pids, kMaxProcesses));
        // Zombies whose parent is another descendant count as gone.
        int live = 0;
        for (int i = 0; i < n; ++i) {
            char buf[512];
            const char* state = StatFields(pids[i], buf);
            if (state && *state != 'Z') ++live;
        }
        if (live == 0 || MonotonicMs() >= end) break;
        if (MonotonicMs() < soon)
            SleepUs(500);
        else
            SleepMs(10);
    }
    // What is left is killed; every one that becomes our child is reaped.
    for (int round = 0; round < 100; ++round) {
        n = Descendants(root, pids, kMaxProcesses);
        if (n == 0) return;
        for (int i = 0; i < n; ++i) kill(pids[i], SIGKILL);
        if (ReapEnded(pids, n) == 0) return;
        SleepMs(10);
    }
}

namespace {
// Whether descriptor fd of pid is the terminal tty (or /dev/tty while tty is
// its controlling terminal).
bool IsTerminal(pid_t pid, long fd, dev_t tty) {
    if (fd < 0 || fd > 1 << 20) return false;
    char path[64], buf[512];
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "fd/%ld", fd);
    ProcPath(path, pid, leaf);
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    if (st.st_rdev == tty) return true;
    if (st.st_rdev != makedev(5, 0)) return false;
    char* state = StatFields(pid, buf);
    if (!state) return false;
    // Fields after the name: state, ppid, pgrp, session, tty_nr.
    char* p = state - 1;
    for (int field = 0; field < 4 && p; ++field) p = std::strchr(p + 1, ' ');
    if (!p) return false;
    // tty_nr: minor in bits 31 to 20 and 7 to 0, major in bits 15 to 8.
    unsigned long nrTty = std::strtoul(p + 1, nullptr, 10);
    unsigned long ma = major(tty), mi = minor(tty);
    return nrTty == ((mi & 0xff) | (ma << 8) | ((mi & ~0xffUL) << 12));
}

// Copies size bytes at address in pid's memory; false when they cannot be read.
bool ReadMemory(pid_t pid, unsigned long address, void* out, size_t size) {
    iovec local = {out, size};
    iovec remote = {reinterpret_cast<void*>(address), size};
    return process_vm_readv(pid, &local, 1, &remote, 1, 0) == ssize_t(size);
}

// A poll on an array of pollfd at address: one of them waits for input on tty.
bool PollsTerminal(pid_t pid, unsigned long address, unsigned long count, dev_t tty) {
    pollfd fds[64];
    count = std::min<unsigned long>(count, 64);
    if (count == 0 || !ReadMemory(pid, address, fds, count * sizeof(pollfd))) return false;
    for (unsigned long i = 0; i < count; ++i)
        if ((fds[i].events & POLLIN) && IsTerminal(pid, fds[i].fd, tty)) return true;
    return false;
}

// A select whose read set at address (of nfds descriptors) holds tty.
bool SelectsTerminal(pid_t pid, unsigned long nfds, unsigned long address, dev_t tty) {
    unsigned char bits[128];
    nfds = std::min<unsigned long>(nfds, sizeof bits * 8);
    if (nfds == 0 || address == 0 || !ReadMemory(pid, address, bits, (nfds + 7) / 8)) return false;
    for (unsigned long fd = 0; fd < nfds; ++fd)
        if ((bits[fd / 8] >> (fd % 8) & 1) && IsTerminal(pid, long(fd), tty)) return true;
    return false;
}
}  // namespace

namespace {
// Whether thread tid of process pid waits in a read of tty, or for input on it.
bool ThreadReadsTerminal(pid_t pid, const char* tid, dev_t tty) {
    char path[96], buf[256];
    ProcPath(path, pid, "task/");
    size_t len = std::strlen(path);
    std::snprintf(path + len, sizeof path - len, "%s/syscall", tid);
    if (ReadSmall(path, buf, sizeof buf) <= 0) return false;
    // "<nr> <arg0> <arg1> ..." while blocked in a system call; "running" or
    // "-1 ..." otherwise.
    char* p = nullptr;
    long nr = std::strtol(buf, &p, 10);
    if (p == buf || *p != ' ') return false;
    unsigned long args[2] = {0, 0};
    for (unsigned long& a : args) a = std::strtoul(p, &p, 16);
    if (nr == SYS_read || nr == SYS_readv || nr == SYS_pread64 || nr == SYS_preadv)
        return IsTerminal(pid, long(args[0]), tty);
    // A wait for input on the terminal before reading it (a key with a time limit).
    if (nr == SYS_ppoll) return PollsTerminal(pid, args[0], args[1], tty);
#ifdef SYS_poll
    if (nr == SYS_poll) return PollsTerminal(pid, args[0], args[1], tty);
#endif
    if (nr == SYS_pselect6) return SelectsTerminal(pid, args[0], args[1], tty);
#ifdef SYS_select
    if (nr == SYS_select) return SelectsTerminal(pid, args[0], args[1], tty);
#endif
    return false;
}

}  // namespace

// Any thread may be the one that asks: a program that works on several threads
// reads its answer on whichever thread met the question.
bool ReadsTerminal(pid_t pid, dev_t tty) {
    char path[64];
    ProcPath(path, pid, "task");
    int tasks = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return false;
    bool reads = false;
    ForEachNumericEntry(tasks, [&](const char* tid) {
        reads = ThreadReadsTerminal(pid, tid, tty);
        return !reads;
    });
    close(tasks);
    return reads;
}

}  // namespace processtree
