#include "virotrap/TTempFolder.h"
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <mutex>
#include <map>
#include <vector>

namespace {
// A copy of each folder's name that a signal handler may read: filled before
// the folder exists, emptied after it is gone.
constexpr size_t kSlots = 4;
char handlerPaths[kSlots][4096];

// Removes what folder dirFd holds, then name in parent, with async-signal-safe
// calls only (a thread held still may hold any lock): folders nested up to
// kDepth deep.
constexpr int kDepth = 32;

void RemoveInFromHandler(int parent, const char* name, int depth) {
    if (unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT || errno == ENOTDIR) return;
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    char buf[4096];
    long n;
    while ((n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
        for (long at = 0; at < n;) {
            auto* e = reinterpret_cast<struct dirent64*>(buf + at);
            at += e->d_reclen;
            const char* entry = e->d_name;
            if (entry[0] == '.' && (entry[1] == 0 || (entry[1] == '.' && entry[2] == 0))) continue;
            if (unlinkat(fd, entry, 0) == 0 || depth >= kDepth) continue;
            RemoveInFromHandler(fd, entry, depth + 1);
        }
    }
    close(fd);
    unlinkat(parent, name, AT_REMOVEDIR);
}

void RemoveTreeFromHandler(const char* path) {
    for (int pass = 0; pass < 100; ++pass) {
        RemoveInFromHandler(AT_FDCWD, path, 0);
        if (access(path, F_OK) != 0 && errno == ENOENT) return;
    }
}

// The writers: thread ids, 0 for a free slot.
constexpr int kWriters = 1024;
std::atomic<pid_t> writers[kWriters];
constexpr int kHoldSignal = SIGURG;  // ignored by default, so never an ending signal
sem_t heldStill;

void OnHold(int) {
    int error = errno;
    sem_post(&heldStill);
    errno = error;
    for (;;) pause();  // until the program ends
}

// Set once the end holds the writers: one that begins to write after it
// looked at the slots stops by itself.
std::atomic<bool> holding{false};

// Each writer stops where it is (a thread reading a disk may take a moment to
// get there: it is given 2 ms). The number held.
int HoldWriters() {
    sem_init(&heldStill, 0, 0);
    holding.store(true);
    struct sigaction action {};
    action.sa_handler = OnHold;
    sigfillset(&action.sa_mask);
    sigaction(kHoldSignal, &action, nullptr);
    int sent = 0;
    for (auto& writer : writers)
        if (pid_t tid = writer.load(); tid > 0 && syscall(SYS_tgkill, getpid(), tid, kHoldSignal) == 0) ++sent;
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 2000000;
    if (until.tv_nsec >= 1000000000) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000;
    }
    int held = 0;
    while (held < sent && sem_timedwait(&heldStill, &until) == 0) ++held;
    return held;
}

std::mutex registryLock;
// Each folder there is, by name, with its device and inode.
std::map<std::string, std::pair<uint64_t, uint64_t>>& Registry() {
    static std::map<std::string, std::pair<uint64_t, uint64_t>> folders;
    return folders;
}

void RemoveContents(int dirFd) {
    DIR* d = fdopendir(dirFd);
    if (!d) {
        close(dirFd);
        return;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    int fd = dirfd(d);
    for (const auto& name : names) {
        if (unlinkat(fd, name.c_str(), 0) == 0) continue;
        int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) RemoveContents(sub);
        unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
    closedir(d);
}
}  // namespace

const std::vector<int>& EndingSignals() {
    static const std::vector<int> signals = [] {
        std::vector<int> list{SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                              SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT, SIGABRT, SIGSYS,  SIGTRAP};
        for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) list.push_back(s);
        return list;
    }();
    return signals;
}

void AddEndingSignals(sigset_t& set) {
    for (int s : EndingSignals()) sigaddset(&set, s);
}

bool RemoveTree(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) RemoveContents(fd);
    return rmdir(path.c_str()) == 0 || errno == ENOENT;
}

TTempFolder::~TTempFolder() { Remove(); }

bool TTempFolder::Create(const char* prefix, const std::string& base) {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = (base.empty() ? std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") : base) + "/" + prefix +
                          "XXXXXX";
    // A signal that ends the program must not come between making the folder
    // and registering it, or its handler would not know to remove it.
    sigset_t ending, old;
    sigemptyset(&ending);
    AddEndingSignals(ending);
    pthread_sigmask(SIG_BLOCK, &ending, &old);
    bool made = mkdtemp(pattern.data()) != nullptr;
    if (made) {
        path_ = pattern;
        struct stat st {};
        stat(path_.c_str(), &st);
        std::lock_guard<std::mutex> hold(registryLock);
        Registry()[path_] = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
        for (auto& slot : handlerPaths)
            if (!slot[0] && path_.size() < sizeof slot) {
                memcpy(slot, path_.c_str(), path_.size() + 1);
                break;
            }
    }
    int error = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return made;
}

void TTempFolder::Remove() {
    if (path_.empty()) return;
    RemoveTree(path_);
    std::lock_guard<std::mutex> hold(registryLock);
    Registry().erase(path_);
    for (auto& slot : handlerPaths)
        if (path_ == slot) slot[0] = 0;
    path_.clear();
}

void TTempFolder::RemoveAllFromHandler() {
    for (auto& slot : handlerPaths)
        if (slot[0]) RemoveTreeFromHandler(slot);
}

void TTempFolder::RemoveAllNow() {
    HoldWriters();
    // Nothing may be taken that a thread held still holds: the names kept for
    // the signal handler, removed with async-signal-safe calls.
    RemoveAllFromHandler();
    // A writer that could not be held (waiting on a disk) may still make
    // files in there: once the folder itself is gone, it can make no more.
    std::unique_lock<std::mutex> hold(registryLock, std::try_to_lock);
    if (!hold.owns_lock()) return;
    for (const auto& folder : Registry())
        for (int attempt = 0; attempt < 1000 && !RemoveTree(folder.first); ++attempt) {
        }
}

TTempWriter::TTempWriter() {
    pid_t tid = pid_t(syscall(SYS_gettid));
    for (int i = 0; i < kWriters && slot_ < 0; ++i) {
        pid_t free = 0;
        if (writers[i].compare_exchange_strong(free, tid)) slot_ = i;
    }
    // Either the end saw this slot taken, or this sees the end: the folders
    // are being removed and the program ends, so nothing more is written.
    if (holding.load())
        for (;;) pause();
}

TTempWriter::~TTempWriter() {
    if (slot_ >= 0) writers[slot_].store(0);
}

std::vector<std::pair<uint64_t, uint64_t>> TTempFolder::Identities() {
    std::lock_guard<std::mutex> hold(registryLock);
    std::vector<std::pair<uint64_t, uint64_t>> ids;
    for (const auto& folder : Registry()) ids.push_back(folder.second);
    return ids;
}
