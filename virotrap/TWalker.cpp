#include "virotrap/TWalker.h"
#include "virotrap/TExclusions.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace {
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int kDirFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
constexpr size_t kListingBuffer = 32 << 10;
constexpr int kMaxLinks = 40;  // the kernel's own limit for one path

// Kernel file systems whose files are no one's data (reading some of them blocks
// or never ends); the walk does not go into one.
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

std::string Join(const std::string& dir, const std::string& name) {
    return dir.size() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool Ignorable(int error) { return error == ENOENT || error == ELOOP || error == ENOTDIR || error == ENXIO; }

TFolderId IdOf(const struct stat& st) { return {uint64_t(st.st_dev), uint64_t(st.st_ino)}; }

// The file behind path (an O_PATH descriptor of a regular file) opened for
// reading, never blocking: through /proc, which reopens that very inode, or
// where there is no /proc by name, checked to be the same file.
int OpenForReading(int path, int dirFd, const char* name, const struct stat& st) {
    char proc[40];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", path);
    int fd = open(proc, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = openat(dirFd, name, kFileFlags);
    struct stat now;
    if (fd >= 0 && (fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
        close(fd);
        errno = ENOENT;  // replaced meanwhile: as if it had gone
        return -1;
    }
    return fd;
}

// Opens name for reading only if it is a regular file now: the entry may have
// been replaced since it was listed, and opening a FIFO or a device can block
// or act. The name is first opened as a path only (which opens nothing) and its
// kind checked. Returns the descriptor, -1 with errno, or -2 for something that
// is not a regular file.
int OpenRegular(int dirFd, const char* name, struct stat& st) {
    int path = openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (path < 0) return -1;
    int fd = -2;
    if (fstat(path, &st) == 0 && S_ISREG(st.st_mode)) fd = OpenForReading(path, dirFd, name, st);
    int error = errno;
    close(path);
    errno = error;
    return fd;
}

bool IsFolder(int fd, const TFolderId& id) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && IdOf(st) == id;
}

// What a link says, read through its O_PATH descriptor; empty (errno set) when
// it cannot be read.
std::string LinkText(int link) {
    char buf[4097];
    ssize_t n = readlinkat(link, "", buf, sizeof buf);
    if (n <= 0 || size_t(n) >= sizeof buf) {
        if (n >= 0) errno = ENAMETOOLONG;
        return "";
    }
    return std::string(buf, size_t(n));
}
}  // namespace

struct TWalker::TFrame {
    std::shared_ptr<TFolderFd> Folder;  // null while the folder is closed
    // The listing as it is read; once the folder is closed, what it still held.
    std::vector<char> Buffer;
    size_t At = 0, Filled = 0;
    bool Ended = false;
    bool Kept = false;
    std::vector<std::pair<std::string, unsigned char>> Rest;
    size_t Next = 0;
    std::string Path, Name;  // Name: as listed in the folder above
    TFolderId Id;
};

bool TWalker::Excluded(const std::string& path, bool folder) const {
    if (!exclusions_) return false;
    return folder ? exclusions_->Folder(path) : exclusions_->File(path);
}

void TWalker::Walk(const std::string& root, TWalkSink& sink) {
    // The root is matched as the user named it, without the slashes after it.
    std::string rootName = root;
    while (rootName.size() > 1 && rootName.back() == '/') rootName.pop_back();
    auto excluded = [&](bool folder) {
        if (!Excluded(rootName, folder)) return false;
        sink.Excluded(root);
        return true;
    };
    std::string path = root;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        size_t slash = path.rfind('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") {
            if (excluded(true)) return;
            int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) return sink.Problem(root, errno);
            return WalkFolder(fd, root, sink);
        }
        // The folders on the way are the user's path; the last name is opened
        // as a path only, so that a FIFO or a device is never opened.
        int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) return sink.Problem(root, errno);
        auto folder = std::make_shared<TFolderFd>(dirFd);
        int at = openat(dirFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (at < 0 || fstat(at, &st) != 0) {
            int error = errno;
            if (at >= 0) close(at);
            return sink.Problem(root, error);
        }
        if (S_ISLNK(st.st_mode)) {
            // A link the user named is followed: the next round opens what it names.
            std::string target = LinkText(at);
            int error = errno;
            close(at);
            if (target.empty()) return sink.Problem(root, error);
            path = target[0] == '/' ? target : dir + "/" + target;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            close(at);
            if (excluded(true)) return;
            int fd = openat(dirFd, name.c_str(), kDirFlags);
            if (fd < 0) return sink.Problem(root, errno);
            return WalkFolder(fd, root, sink);
        }
        if (!S_ISREG(st.st_mode)) {
            close(at);
            return sink.Problem(root, EINVAL);  // a device, FIFO or socket is never opened
        }
        struct stat parent;
        if (fstat(dirFd, &parent) == 0 && entered_.count(IdOf(parent))) {
            close(at);  // a file of the program's own folders
            return;
        }
        if (excluded(false)) {
            close(at);
            return;
        }
        int fd = OpenForReading(at, dirFd, name.c_str(), st);
        int error = errno;
        close(at);
        if (fd < 0) return sink.Problem(root, error);
        TScanFile file{fd, uint64_t(st.st_size), root, uint64_t(st.st_dev), uint64_t(st.st_ino), folder, name, true};
        return sink.File(std::move(file));
    }
    sink.Problem(root, ELOOP);
}

int TWalker::Open(TScanFile& file) {
    const int dirFd = file.Folder->Fd;
    const char* name = file.Name.c_str();
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Ignorable(errno) ? -1 : errno;
    if (!S_ISREG(st.st_mode) || (file.OnlyDevice && uint64_t(st.st_dev) != file.OnlyDevice)) return -1;
    // An empty file holds nothing to read: it is not opened (an open and a
    // close are most of what a tree of them costs), only found readable.
    if (st.st_size == 0) {
        if (faccessat(dirFd, name, R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) return Ignorable(errno) ? -1 : errno;
    } else {
        int fd = OpenRegular(dirFd, name, st);
        if (fd < 0) return fd == -1 && !Ignorable(errno) ? errno : -1;
        if (file.OnlyDevice && uint64_t(st.st_dev) != file.OnlyDevice) {
            close(fd);
            return -1;
        }
        file.Fd = fd;
    }
    file.Size = uint64_t(st.st_size);
    file.Device = uint64_t(st.st_dev);
    file.Inode = uint64_t(st.st_ino);
    return 0;
}

void TWalker::WalkFolder(int fd, const std::string& path, TWalkSink& sink) {
    struct stat st;
    if (fstat(fd, &st) != 0 || entered_.count(IdOf(st)) || PseudoFileSystem(fd)) {
        close(fd);
        return;
    }
    device_ = uint64_t(st.st_dev);
    entered_.insert(IdOf(st));
    std::vector<TFrame> stack;
    Enter(stack, fd, IdOf(st), path, "", sink);
    sink.Folder(path);
    while (!stack.empty() && !stop_.load(std::memory_order_relaxed)) {
        if (!stack.back().Folder && !Reopen(stack, -1, sink)) continue;
        TFrame& top = stack.back();
        std::string name;
        unsigned char type;
        if (!Take(top, name, type, sink)) {
            std::shared_ptr<TFolderFd> child = std::move(top.Folder);
            stack.pop_back();
            if (!stack.empty() && !stack.back().Folder) Reopen(stack, child->Fd, sink);
            continue;
        }
        const int dirFd = top.Folder->Fd;
        if (type == DT_UNKNOWN) {
            if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (!Ignorable(errno)) sink.Problem(Join(top.Path, name), errno);
                continue;
            }
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
        }
        if (type == DT_REG) {
            // Opened by whoever takes it: the walk only lists, at the pace of the listing.
            std::string filePath = Join(top.Path, name);
            if (Excluded(filePath, false)) continue;
            sink.File(
                {-1, 0, std::move(filePath), 0, 0, top.Folder, std::move(name), false, oneFileSystem_ ? device_ : 0});
        } else if (type == DT_DIR) {
            std::string sub = Join(top.Path, name);
            if (Excluded(sub, true)) continue;
            int subFd = openat(dirFd, name.c_str(), kDirFlags);
            if (subFd < 0) {
                if (!Ignorable(errno)) sink.Problem(sub, errno);
                continue;
            }
            bool crossing = fstat(subFd, &st) == 0 && uint64_t(st.st_dev) != top.Id.first;
            if (entered_.count(IdOf(st)) || (crossing && (oneFileSystem_ || PseudoFileSystem(subFd)))) {
                close(subFd);
                continue;
            }
            entered_.insert(IdOf(st));
            Enter(stack, subFd, IdOf(st), sub, std::move(name), sink);
            sink.Folder(sub);
        }
        // Links, FIFOs, devices and sockets are passed by unopened.
    }
}

void TWalker::Enter(std::vector<TFrame>& stack, int fd, const TFolderId& id, std::string path, std::string name,
                    TWalkSink& sink) {
    // The open folders are the root and the deepest ones: past the budget, the
    // shallowest of those is closed.
    size_t first = stack.size();
    while (first > 1 && stack[first - 1].Folder) --first;
    if (stack.size() - first + 2 > kOpenFolders && first < stack.size()) Close(stack[first], sink);
    TFrame frame;
    frame.Folder = std::make_shared<TFolderFd>(fd);
    frame.Buffer.resize(kListingBuffer);
    frame.Path = std::move(path);
    frame.Name = std::move(name);
    frame.Id = id;
    stack.push_back(std::move(frame));
}

bool TWalker::Take(TFrame& frame, std::string& name, unsigned char& type, TWalkSink& sink) {
    if (frame.Kept) {
        if (frame.Next == frame.Rest.size()) return false;
        auto& entry = frame.Rest[frame.Next++];
        name = std::move(entry.first);
        type = entry.second;
        return true;
    }
    for (;;) {
        while (frame.At < frame.Filled) {
            auto* e = reinterpret_cast<const dirent64*>(frame.Buffer.data() + frame.At);
            frame.At += e->d_reclen;
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            name = n;
            type = e->d_type;
            return true;
        }
        if (frame.Ended) return false;
        ssize_t n = getdents64(frame.Folder->Fd, frame.Buffer.data(), frame.Buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0 && !Ignorable(errno)) sink.Problem(frame.Path, errno);
            frame.Ended = true;
            return false;
        }
        frame.At = 0;
        frame.Filled = size_t(n);
    }
}

// Closes a folder on the way down: what its listing still holds is kept.
void TWalker::Close(TFrame& frame, TWalkSink& sink) {
    std::string name;
    unsigned char type;
    while (Take(frame, name, type, sink)) frame.Rest.emplace_back(std::move(name), type);
    frame.Kept = true;
    frame.Next = 0;
    std::vector<char>().swap(frame.Buffer);
    frame.Folder.reset();
}

// Opens the top folder again, closed on the way down: from child (a folder it
// held, when there is one) through "..", else by name from the nearest open
// folder above it; each must be the folder it was. One that moved is not
// followed: the folders below it that still held entries are reported, and
// dropped.
bool TWalker::Reopen(std::vector<TFrame>& stack, int child, TWalkSink& sink) {
    TFrame& top = stack.back();
    if (child >= 0) {
        int up = openat(child, "..", kDirFlags);
        if (up >= 0 && IsFolder(up, top.Id)) {
            top.Folder = std::make_shared<TFolderFd>(up);
            return true;
        }
        if (up >= 0) close(up);
    }
    size_t open = stack.size() - 1;
    while (open > 0 && !stack[open].Folder) --open;
    int at = stack[open].Folder->Fd, fd = -1;
    for (size_t k = open + 1; k < stack.size(); ++k) {
        int next = openat(at, stack[k].Name.c_str(), kDirFlags);
        if (fd >= 0) close(fd);
        if (next >= 0 && !IsFolder(next, stack[k].Id)) {
            close(next);
            next = -1;
        }
        if (next < 0) {
            while (stack.size() > k) {
                TFrame& lost = stack.back();
                if (lost.Next < lost.Rest.size()) sink.Problem(lost.Path, ESTALE);
                stack.pop_back();
            }
            return false;
        }
        at = fd = next;
    }
    stack.back().Folder = std::make_shared<TFolderFd>(fd);
    return true;
}
