/*
 * Walks an absolute path from the root with one descriptor for the folder reached so far and a
 * queue of names still to take. A link's target is put at the front of that queue, so its names
 * pass the same checks as the rest. Followed links and names that changed under the walk draw on
 * one step limit, which ends loops. Owner and mode are checked on the final folder alone, through
 * its descriptor.
 */
#include "platform/dos/SafeFolder.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <deque>
#include <vector>
#include "platform/dos/SafeFileWrite.h"

namespace {
constexpr int kMaxSteps = 40;  // links followed, and names looked at again after a change

// Puts the names of path, in order, ahead of those still waiting: "../x/./y/" before a queued "b"
// gives "..", "x", "y", "b". Only empty names and "." are dropped; ".." stays and is looked up
// from the folder reached.
void AddNames(const std::string& path, std::deque<std::string>& names) {
    std::deque<std::string> found;
    for (size_t at = 0; at < path.size();) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string name = path.substr(at, slash - at);
        if (!name.empty() && name != ".") found.push_back(name);
        at = slash + 1;
    }
    names.insert(names.begin(), found.begin(), found.end());
}

// The kernel's rule alone would accept another user's link in a folder that is not sticky, hence
// the second test on the owner. A folder that cannot be examined counts as a refusal.
bool TrustedLink(const struct stat& link, int folderFd) {
    struct stat folder;
    if (fstat(folderFd, &folder) != 0) return false;
    return safefilewrite::MayFollowLink(link, folder) && (link.st_uid == 0 || link.st_uid == geteuid());
}

int Fail(int fd, int error) {
    if (fd >= 0) close(fd);
    // Set after close, which may change errno itself.
    errno = error;
    return -1;
}
}  // namespace

int OpenOwnFolder(const std::string& path, TFolderUse use) {
    if (path.empty() || path[0] != '/') return Fail(-1, EINVAL);
    std::deque<std::string> names;
    AddNames(path, names);
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int steps = 0;
    while (!names.empty()) {
        std::string name = names.front();
        names.pop_front();
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || use == TFolderUse::Read) return Fail(fd, errno);
            // EEXIST is accepted because another process may have made the name meanwhile. The
            // second look then shows what is really there, and the checks below apply to it.
            if (mkdirat(fd, name.c_str(), 0700) != 0 && errno != EEXIST) return Fail(fd, errno);
            if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(fd, errno);
        }
        if (S_ISLNK(st.st_mode)) {
            if (++steps > kMaxSteps) return Fail(fd, ELOOP);
            if (!TrustedLink(st, fd)) return Fail(fd, EACCES);
            // The spare byte reveals a link that grew: for a size of 11 the buffer holds 12, and a
            // result of 12 means the target may be cut off.
            std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
            ssize_t n = readlinkat(fd, name.c_str(), target.data(), target.size());
            if (n <= 0 || size_t(n) >= target.size()) {
                // Changed since it was looked at: look again.
                names.push_front(name);
                continue;
            }
            std::string to(target.data(), size_t(n));
            AddNames(to, names);
            // An absolute target starts again at the root, while a relative one goes on from fd,
            // the folder that holds the link.
            if (to[0] == '/') {
                int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (root < 0) return Fail(fd, errno);
                close(fd);
                fd = root;
            }
            continue;
        }
        if (!S_ISDIR(st.st_mode)) return Fail(fd, ENOTDIR);
        // Opened without following a link, and only as the folder that was
        // looked at: one put in its place since is looked at afresh.
        int flags = (names.empty() ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        // Folders on the way need only search permission with O_PATH. The last one is opened for
        // reading, since fchmod refuses an O_PATH descriptor.
        int next = openat(fd, name.c_str(), flags);
        struct stat opened;
        bool same = next >= 0 && fstat(next, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
        if (!same) {
            int error = next >= 0 ? ESTALE : errno;
            if (next >= 0) close(next);
            // These four errors mean that the name changed between the look and the open, so it is
            // tried again. Others, such as EACCES, are final.
            if ((error != ELOOP && error != ENOTDIR && error != ENOENT && error != ESTALE) || ++steps > kMaxSteps)
                return Fail(fd, error);
            names.push_front(name);
            continue;
        }
        close(fd);
        fd = next;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) return Fail(fd, errno);
    // A path of links alone ends in the last folder opened by O_PATH: open it for real.
    int flags = fcntl(fd, F_GETFL);
    // The path "/" also comes here, as the loop never runs for it. Opening "." relative to fd
    // reaches the same folder without walking the path again.
    if (flags >= 0 && (flags & O_PATH)) {
        int real = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (real < 0) return Fail(fd, errno);
        close(fd);
        fd = real;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return Fail(fd, EACCES);
    // Mode 0755 becomes 0700, while a folder without group or other bits is not touched.
    if (use == TFolderUse::Write && (st.st_mode & 077) && fchmod(fd, st.st_mode & 07700) != 0) return Fail(fd, errno);
    return fd;
}
