/*
 * Makes uniquely named temporary folders and deletes them with all they hold. Each folder made is
 * entered in a registry shared by the process and guarded by one lock, so that RemoveAllNow can
 * delete those still standing.
 */
#include "scanner/TempFolder.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

namespace {
std::mutex registryLock;
std::set<std::string>& Registry() {
    static std::set<std::string> folders;
    return folders;
}

// Takes ownership of dirFd and closes it on both paths.
void RemoveContents(int dirFd) {
    DIR* d = fdopendir(dirFd);
    if (!d) {
        close(dirFd);
        return;
    }
    // Names are collected first, because deleting while reading a folder can make readdir skip
    // entries.
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    int fd = dirfd(d);
    for (const auto& name : names) {
        if (unlinkat(fd, name.c_str(), 0) == 0) continue;
        // Reached when plain unlinking failed, as it does for a folder. Links are unlinked above
        // and O_NOFOLLOW refuses them here, so the deletion stays inside the tree.
        int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) RemoveContents(sub);
        unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
    closedir(d);
}
}  // namespace

bool RemoveTree(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) RemoveContents(fd);
    // A folder that is already gone counts as removed.
    return rmdir(path.c_str()) == 0 || errno == ENOENT;
}

TTempFolder::~TTempFolder() { Remove(); }

bool TTempFolder::Create(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp writes the final name over the X's in place.
    if (!mkdtemp(pattern.data())) return false;
    path_ = pattern;
    std::lock_guard<std::mutex> hold(registryLock);
    Registry().insert(path_);
    return true;
}

void TTempFolder::Remove() {
    if (path_.empty()) return;
    RemoveTree(path_);
    std::lock_guard<std::mutex> hold(registryLock);
    Registry().erase(path_);
    path_.clear();
}

void TTempFolder::RemoveAllNow() {
    std::lock_guard<std::mutex> hold(registryLock);
    // The workers may still be scanning and making files in there: once the
    // folder itself is gone, they can make no more.
    for (const auto& path : Registry())
        for (int attempt = 0; attempt < 1000 && !RemoveTree(path); ++attempt) {}
}
