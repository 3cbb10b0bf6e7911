#include "virotrap/Walker.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace {
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int kDirFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

// Kernel file systems whose files are no one's data (reading some of them blocks
// or never ends); a path target that leads into one does not go in.
bool PseudoFileSystem(int fd) {
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x9fa0:      // proc
        case 0x62656572:  // sysfs
        case 0x1cd1:      // devpts
        case 0x27e0eb:    // cgroup
        case 0x63677270:  // cgroup2
        case 0x64626720:  // debugfs
        case 0x74726163:  // tracefs
        case 0x73636673:  // securityfs
        case 0xcafe4a11:  // bpf
        case 0x6e736673:  // nsfs
        case 0x42494e4d:  // binfmt_misc
            return true;
    }
    return false;
}

std::string Join(const std::string& dir, const char* name) {
    return dir.size() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool Ignorable(int error) { return error == ENOENT || error == ELOOP || error == ENOTDIR || error == ENXIO; }

// Opens name for reading only if it is a regular file now: the entry may have
// been replaced since it was listed, and opening a FIFO or a device can block
// or act. The name is first opened as a path only (which opens nothing), its
// kind checked, and that very inode reopened through /proc. Returns the
// descriptor, -1 with errno, or -2 for something that is not a regular file.
int OpenRegular(int dirFd, const char* name, struct stat& st) {
    int path = openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (path < 0) return -1;
    if (fstat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(path);
        return -2;
    }
    char proc[40];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", path);
    int fd = open(proc, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    int error = errno;
    if (fd < 0 && error == ENOENT) {
        // No /proc: open by name, never blocking, and check again.
        fd = openat(dirFd, name, kFileFlags);
        error = errno;
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            close(fd);
            close(path);
            return -2;
        }
    }
    close(path);
    errno = error;
    return fd;
}

struct TFrame {
    DIR* Dir;
    std::string Path;
    dev_t Device;  // the folder's file system
};
}  // namespace

void TWalker::Walk(const std::string& root, TWalkSink& sink) {
    struct stat st;
    if (stat(root.c_str(), &st) != 0) {
        sink.Problem(root, errno);
        return;
    }
    if (S_ISREG(st.st_mode)) {
        int fd = open(root.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            sink.Problem(root, errno);
            return;
        }
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return;
        }
        sink.File({fd, uint64_t(st.st_size), root, uint64_t(st.st_dev), uint64_t(st.st_ino)});
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        sink.Problem(root, EINVAL);  // a device, FIFO or socket is never opened
        return;
    }
    int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* rootDir = rootFd < 0 ? nullptr : fdopendir(rootFd);
    if (!rootDir) {
        sink.Problem(root, errno);
        if (rootFd >= 0) close(rootFd);
        return;
    }
    fstat(rootFd, &st);
    const dev_t device = st.st_dev;
    std::vector<TFrame> stack{{rootDir, root, device}};
    sink.Folder(root);
    while (!stack.empty() && !stop_.load(std::memory_order_relaxed)) {
        TFrame& top = stack.back();
        errno = 0;
        dirent* e = readdir(top.Dir);
        if (!e) {
            if (errno != 0 && !Ignorable(errno)) sink.Problem(top.Path, errno);
            closedir(top.Dir);
            stack.pop_back();
            continue;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        int dirFd = dirfd(top.Dir);
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (!Ignorable(errno)) sink.Problem(Join(top.Path, name), errno);
                continue;
            }
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
        }
        if (type == DT_REG) {
            int fd = OpenRegular(dirFd, name, st);
            if (fd < 0) {
                if (fd == -1 && !Ignorable(errno)) sink.Problem(Join(top.Path, name), errno);
                continue;
            }
            if (oneFileSystem_ && st.st_dev != device) {
                close(fd);
                continue;
            }
            sink.File({fd, uint64_t(st.st_size), Join(top.Path, name), uint64_t(st.st_dev), uint64_t(st.st_ino)});
        } else if (type == DT_DIR) {
            std::string path = Join(top.Path, name);
            int fd = openat(dirFd, name, kDirFlags);
            if (fd < 0) {
                if (!Ignorable(errno)) sink.Problem(path, errno);
                continue;
            }
            if (fstat(fd, &st) != 0 || (st.st_dev != top.Device && (oneFileSystem_ || PseudoFileSystem(fd)))) {
                close(fd);
                continue;
            }
            DIR* d = fdopendir(fd);
            if (!d) {
                sink.Problem(path, errno);
                close(fd);
                continue;
            }
            stack.push_back({d, path, st.st_dev});
            sink.Folder(path);
        }
        // Links, FIFOs, devices and sockets are passed by unopened.
    }
    for (auto& frame : stack) closedir(frame.Dir);
}
