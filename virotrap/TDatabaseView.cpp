#include "virotrap/TDatabaseView.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include "virotrap/TTempFolder.h"

namespace {
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string Join(const std::string& dir, const std::string& name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string BaseName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}
}  // namespace

TDatabaseView::~TDatabaseView() {
    for (int fd : fds_) close(fd);
    if (!shadow_.empty()) RemoveTree(shadow_);
}

bool TDatabaseView::Link(int fd, const std::string& name) {
    fds_.push_back(fd);
    return symlink(ProcPath(fd).c_str(), Join(shadow_, name).c_str()) == 0;
}

bool TDatabaseView::Open(const std::string& path, const std::string& shadow, int& error) {
    path_ = loadPath_ = path;
    // A path descriptor opens nothing: the kind is known before anything is read.
    int at = open(path.c_str(), O_PATH | O_CLOEXEC);
    struct stat st;
    if (at < 0 || fstat(at, &st) != 0) {
        error = errno;
        if (at >= 0) close(at);
        return false;
    }
    fds_.push_back(at);
    folder_ = S_ISDIR(st.st_mode);
    if (!folder_ && !S_ISREG(st.st_mode)) {
        error = EINVAL;
        return false;
    }
    const bool proc = access(ProcPath(at).c_str(), F_OK) == 0;
    if (!proc && !folder_) return true;  // no /proc: the loader opens path itself
    int fd = folder_ ? openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : open(ProcPath(at).c_str(), kReadFlags);
    if (fd < 0) {
        error = errno;
        return false;
    }
    if (proc && mkdir(shadow.c_str(), 0700) != 0) {
        error = errno;
        close(fd);
        return false;
    }
    if (proc) shadow_ = shadow;
    if (!folder_) {
        if (!Link(fd, BaseName(path))) {
            error = errno;
            return false;
        }
        loadPath_ = Join(shadow_, BaseName(path));
        return true;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        error = errno;
        close(fd);
        return false;
    }
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        int entry = openat(fd, name.c_str(), O_PATH | O_CLOEXEC);
        if (entry < 0 || fstat(entry, &st) != 0 || S_ISDIR(st.st_mode)) {
            if (entry >= 0) close(entry);
            continue;  // gone, a dangling link, or a folder: the loader passes folders by
        }
        if (!S_ISREG(st.st_mode)) {
            Skipped.push_back(Join(path, name));
            close(entry);
            continue;
        }
        if (!proc) {
            close(entry);
            continue;
        }
        int readable = open(ProcPath(entry).c_str(), kReadFlags);
        if (readable >= 0) {
            close(entry);
            entry = readable;
        } else if (Unreadable.empty()) {
            // Linked all the same: the loader may not want it (not every file in
            // a database folder is a database); if it does, it fails, and this says why.
            Unreadable = Join(path, name);
            UnreadableError = errno;
        }
        if (!Link(entry, name)) {
            error = errno;
            closedir(dir);
            return false;
        }
    }
    closedir(dir);
    if (proc) {
        loadPath_ = shadow_;
    } else if (!Skipped.empty()) {
        // Without /proc the loader opens the folder's entries by name: it
        // would open these too.
        error = EINVAL;
        return false;
    }
    return true;
}

std::string TDatabaseView::RealName(const std::string& text) const {
    if (shadow_.empty()) return text;
    std::string from = folder_ ? shadow_ : loadPath_, out;
    for (size_t at = 0;;) {
        size_t hit = text.find(from, at);
        if (hit == std::string::npos) return out + text.substr(at);
        out += text.substr(at, hit - at) + path_;
        at = hit + from.size();
    }
}
