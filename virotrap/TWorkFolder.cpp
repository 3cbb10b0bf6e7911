#include "virotrap/TWorkFolder.h"
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {
// Named after their process, so that those of a process gone can be told.
constexpr const char* kPrefixes[] = {"virotrap-", "virotrap-typing-"};
constexpr time_t kIdle = 600;

std::mutex currentLock;
std::weak_ptr<TWorkFolder> current;
thread_local const TWorkFolder* entered = nullptr;  // the folder the thread is in

std::string TmpDir() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

bool HasRoomInMemory(const std::string& path, uint64_t room) {
    struct statfs fs;
    if (statfs(path.c_str(), &fs) != 0 || fs.f_type != TMPFS_MAGIC || access(path.c_str(), W_OK | X_OK) != 0)
        return false;
    return uint64_t(fs.f_bavail) * uint64_t(fs.f_bsize) >= room;
}

// The newest change in a folder of ours and in the folders directly in it
// (a worker's folder changes with every file it scans).
time_t LastChange(int dirFd, const struct stat& st) {
    time_t last = st.st_mtime;
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return time(nullptr);
    }
    while (dirent* e = readdir(dir)) {
        struct stat sub;
        if (e->d_name[0] != '.' && fstatat(dirfd(dir), e->d_name, &sub, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(sub.st_mode))
            last = std::max(last, sub.st_mtime);
    }
    closedir(dir);
    return last;
}

// Folders of ours whose process is gone, idle for a while: a kill that left
// the process no time to remove them.
void RemoveStale(const std::string& base) {
    DIR* dir = opendir(base.c_str());
    if (!dir) return;
    const time_t idle = time(nullptr) - kIdle;
    while (dirent* e = readdir(dir)) {
        const char* pidText = nullptr;
        for (const char* prefix : kPrefixes)
            if (strncmp(e->d_name, prefix, strlen(prefix)) == 0 && e->d_name[strlen(prefix)] >= '0' &&
                e->d_name[strlen(prefix)] <= '9')
                pidText = e->d_name + strlen(prefix);
        if (!pidText) continue;
        char* end;
        long pid = strtol(pidText, &end, 10);
        struct stat st;
        if (pid <= 0 || *end != '-' || kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;  // alive, or not ours
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        int fd = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || LastChange(fd, st) > idle) continue;
        RemoveTree(base + "/" + e->d_name);
    }
    closedir(dir);
}
}  // namespace

std::shared_ptr<TWorkFolder> TWorkFolder::Current() {
    std::lock_guard<std::mutex> hold(currentLock);
    return current.lock();
}

std::shared_ptr<TWorkFolder> TWorkFolder::Acquire(uint64_t room) {
    std::lock_guard<std::mutex> hold(currentLock);
    if (auto there = current.lock()) return there;
    std::string base = TmpDir();
    if (base[0] != '/') {
        // The workers' folders are entered by this path from their own current folders.
        char here[4096];
        if (!getcwd(here, sizeof here)) return nullptr;
        base = std::string(here) + "/" + base;
    }
    bool memory = HasRoomInMemory(base, room);
    if (!memory && HasRoomInMemory("/dev/shm", room)) {
        base = "/dev/shm";
        memory = true;
    }
    RemoveStale(base);
    std::shared_ptr<TWorkFolder> folder(new TWorkFolder);
    const std::string prefix = "virotrap-" + std::to_string(getpid()) + "-";
    if (!folder->temp_.Create(prefix.c_str(), base)) return nullptr;
    folder->onMemory_ = memory;
    // A thread may have a current folder of its own unless the system forbids
    // it (a filter of system calls): asked once, here, where it changes nothing
    // for the other threads (they keep the same current folder).
    folder->ownFolders_ = unshare(CLONE_FS) == 0;
    current = folder;
    return folder;
}

TWorkFolder::~TWorkFolder() = default;

bool TWorkFolder::Enter(unsigned index) const {
    if (!ownFolders_) return true;
    if (unshare(CLONE_FS) != 0) return false;
    std::string mine = Path() + "/" + std::to_string(index);
    {
        TTempWriter writer;  // held still while a signal's end removes the temporary folders
        if (mkdir(mine.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    if (chdir(mine.c_str()) != 0) return false;
    entered = this;
    return true;
}

bool TWorkFolder::Ready() const { return !ownFolders_ || entered == this; }
