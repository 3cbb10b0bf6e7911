/*
 * Makes private temporary folders and removes them with their contents when their object goes or a
 * signal ends the program. Create records a new folder twice: in a registry with its device and
 * inode, and in a fixed table of plain names. Remove and RemoveAllNow delete through RemoveTree,
 * which allocates memory; RemoveAllFromHandler reads the table alone and keeps to system calls and
 * plain memory functions.
 */
#include "virotrap/TempFolder.h"
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cstring>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <map>
#include <vector>

namespace {
// A copy of each folder's name that a signal handler may read: filled before
// the folder exists, emptied after it is gone.
constexpr size_t kSlots = 4;
// An empty first byte marks a free slot, so the zeroed table starts with every slot free.
char handlerPaths[kSlots][4096];

// Tries rmdir first and, while the folder still holds something, unlinks its entries and goes
// round again, which also catches files made meanwhile. Entries are read with getdents64 into a
// stack buffer because opendir may allocate, which a handler must not do.
void RemoveTreeFromHandler(const char* path, int depth) {
    for (int pass = 0; pass < 100; ++pass) {
        if (rmdir(path) == 0 || errno == ENOENT || errno == ENOTDIR) return;
        int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        char buf[4096];
        long n;
        while ((n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
            for (long at = 0; at < n;) {
                auto* e = reinterpret_cast<struct dirent64*>(buf + at);
                at += e->d_reclen;
                const char* name = e->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                if (unlinkat(fd, name, 0) == 0 || depth >= 4) continue;
                char child[4096];
                size_t a = strlen(path), b = strlen(name);
                // The 2 is for the slash and the terminating zero: a path of 4000 bytes takes a
                // name of 94 at most.
                if (a + b + 2 > sizeof child) continue;
                memcpy(child, path, a);
                child[a] = '/';
                memcpy(child + a + 1, name, b + 1);
                RemoveTreeFromHandler(child, depth + 1);
            }
        }
        close(fd);
    }
}

// Guards the registry and every write to handlerPaths; the handler reads the table without it.
std::mutex registryLock;
// Each folder there is, by name, with its device and inode.
std::map<std::string, std::pair<uint64_t, uint64_t>>& Registry() {
    static std::map<std::string, std::pair<uint64_t, uint64_t>> folders;
    return folders;
}

// Takes over dirFd: closedir closes it, or the early return does. Names are gathered before
// anything is unlinked, so that deleting does not disturb readdir.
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
        // This fails on a real folder, which is then emptied and removed below; a symbolic link
        // goes here as a link, its target untouched.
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
        // SIGRTMIN and SIGRTMAX are run-time values in glibc, hence a list built on first use.
        for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) list.push_back(s);
        return list;
    }();
    return signals;
}

// Only adds, so the caller must initialise the set first.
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
    // Kept across the unblocking, so that the caller sees mkdtemp's errno.
    int error = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return made;
}

// The records go after the tree, so a signal during the removal still finds the folder's name. A
// second call finds path_ empty and does nothing.
void TTempFolder::Remove() {
    if (path_.empty()) return;
    RemoveTree(path_);
    std::lock_guard<std::mutex> hold(registryLock);
    Registry().erase(path_);
    for (auto& slot : handlerPaths)
        if (path_ == slot) slot[0] = 0;
    path_.clear();
}

// Takes no lock: the interrupted thread may be holding registryLock, and waiting for it would
// never end.
void TTempFolder::RemoveAllFromHandler() {
    for (auto& slot : handlerPaths)
        if (slot[0]) RemoveTreeFromHandler(slot, 0);
}

void TTempFolder::RemoveAllNow() {
    std::lock_guard<std::mutex> hold(registryLock);
    // The workers may still be scanning and making files in there: once the
    // folder itself is gone, they can make no more.
    for (const auto& folder : Registry())
        for (int attempt = 0; attempt < 1000 && !RemoveTree(folder.first); ++attempt) {
        }
}

std::vector<std::pair<uint64_t, uint64_t>> TTempFolder::Identities() {
    std::lock_guard<std::mutex> hold(registryLock);
    std::vector<std::pair<uint64_t, uint64_t>> ids;
    for (const auto& folder : Registry()) ids.push_back(folder.second);
    return ids;
}
