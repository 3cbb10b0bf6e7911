#include "platform/dos/SafeFileWrite.h"
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

namespace safefilewrite {

std::string DirPart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool MayFollowLink(const struct stat& link, const struct stat& folder) {
    bool sticky = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !sticky || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

namespace {
// The kernel's rule for following the link st that lies in folder dir.
bool MayFollow(const struct stat& link, const std::string& dir) {
    struct stat folder;
    if (stat(dir.empty() ? "." : dir.c_str(), &folder) != 0) return false;
    return MayFollowLink(link, folder);
}
}  // namespace

namespace {
// The folders on the way to path's last name: each one that is a link must be
// one the kernel's rule follows too.
bool FoldersMayBeFollowed(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        struct stat st;
        if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !MayFollow(st, DirPart(folder))) return false;
    }
    return true;
}
}  // namespace

bool ResolveTarget(std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        if (!FoldersMayBeFollowed(path)) {
            errno = EACCES;
            return false;
        }
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (!MayFollow(st, DirPart(path))) {
            errno = EACCES;
            return false;
        }
        std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || size_t(n) >= link.size()) {
            if (n >= 0) errno = ELOOP;  // changed while being read
            return false;
        }
        std::string target(link.data(), size_t(n));
        path = target[0] == '/' ? target : DirPart(path) + target;
    }
    errno = ELOOP;
    return false;
}

int CheckReplaceable(const std::string& path, const struct stat& old) {
    if (!S_ISREG(old.st_mode)) return EINVAL;
    // Renaming needs only the folder's permission, so the file's own is checked
    // here; root's power to write anything does not turn a read-only file writable.
    if ((old.st_mode & 0222) == 0) return EACCES;
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

bool KeepOwnership(int fd, const struct stat& old) {
    if (fchmod(fd, old.st_mode & 07777) != 0) return false;
    if (old.st_uid == geteuid() && old.st_gid == getegid()) return true;
    uid_t uid = old.st_uid == geteuid() ? uid_t(-1) : old.st_uid;
    gid_t gid = old.st_gid == getegid() ? gid_t(-1) : old.st_gid;
    if (fchown(fd, uid, gid) != 0) return false;
    // A change of owner may clear the set-id bits: put the permissions back.
    return fchmod(fd, old.st_mode & 07777) == 0;
}

}  // namespace safefilewrite
