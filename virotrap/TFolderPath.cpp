/*
 * Walks a path by keeping a list of names still to open and one O_PATH descriptor for the folder
 * reached so far. Each name is opened from that descriptor and judged by fstat on what was opened,
 * not by a second look at the name. A link puts its target's names at the front of the list, so
 * they pass the same checks. On failure the descriptor held is closed; on success it goes to the
 * caller.
 */
#include "virotrap/TFolderPath.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <deque>

namespace {
constexpr int kMaxLinks = 40;

// Empty names are dropped, so "/a//b/" gives a and b.
std::deque<std::string> Components(const std::string& path) {
    std::deque<std::string> names;
    for (size_t at = 0; at < path.size();) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        if (slash > at) names.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return names;
}

// A link of root's or the caller's, in folder, that the kernel's
// protected_symlinks rule follows.
bool MayFollow(const struct stat& link, const struct stat& folder) {
    // In a folder that is both sticky and writable by everyone, a link of root's is followed only
    // when the caller is root or the folder is root's too.
    bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    bool trusted = link.st_uid == 0 || link.st_uid == geteuid();
    return trusted && (!shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid);
}
}  // namespace

TFolderPath OpenFolderPath(const std::string& path, const TFolderPathRule& rule) {
    TFolderPath out;
    auto fail = [&](TFolderPath::TOutcome outcome, int fd, int error = 0) {
        if (fd >= 0) close(fd);
        out.Outcome = outcome;
        out.Error = error;
        return out;
    };
    if (path.empty() || path[0] != '/') return fail(TFolderPath::fpError, -1, EINVAL);
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat here;
    if (fd < 0 || fstat(fd, &here) != 0) return fail(TFolderPath::fpError, fd, errno);
    auto allowed = [&](const struct stat& st) {
        return rule.Owners.empty() || std::find(rule.Owners.begin(), rule.Owners.end(), st.st_uid) != rule.Owners.end();
    };
    out.Where.assign(1, '/');  // not = "/": gcc 12 sees a false overlap in the inlined copy
    if (!allowed(here)) return fail(TFolderPath::fpOwner, fd);
    std::deque<std::string> names = Components(path);
    std::string where;
    for (int links = 0; !names.empty();) {
        std::string name = std::move(names.front());
        names.pop_front();
        if (name == ".") continue;
        where += "/" + name;
        out.Where = where;
        // O_PATH with O_NOFOLLOW opens a link itself instead of failing, which lets fstat see it
        // and readlinkat read it through the same descriptor.
        int next = openat(fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (next < 0 || fstat(next, &st) != 0) {
            // Saved first, because close may change errno.
            int error = errno;
            if (next >= 0) close(next);
            return fail(TFolderPath::fpError, fd, error);
        }
        if (S_ISLNK(st.st_mode)) {
            if (!rule.FollowLinks || !MayFollow(st, here) || ++links > kMaxLinks) {
                close(next);
                return fail(TFolderPath::fpLink, fd);
            }
            char text[4097];
            ssize_t n = readlinkat(next, "", text, sizeof text);
            close(next);
            // A result that fills the buffer may have been cut short, so it is refused rather than
            // followed.
            if (n <= 0 || size_t(n) >= sizeof text) return fail(TFolderPath::fpError, fd, n < 0 ? errno : ENAMETOOLONG);
            std::string target(text, size_t(n));
            std::deque<std::string> more = Components(target);
            // For /a/l/c with l pointing to x/y, the names left become x, y, c, and where goes
            // back from /a/l to /a. A relative target goes on from fd, still the folder the link
            // is in.
            names.insert(names.begin(), more.begin(), more.end());
            where = where.substr(0, where.rfind('/'));
            if (target[0] == '/') {
                close(fd);
                where.clear();
                fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (fd < 0 || fstat(fd, &here) != 0) return fail(TFolderPath::fpError, fd, errno);
            }
            continue;
        }
        close(fd);
        fd = next;
        if (!S_ISDIR(st.st_mode)) return fail(TFolderPath::fpError, fd, ENOTDIR);
        if (!allowed(st)) return fail(TFolderPath::fpOwner, fd);
        // Kept for the next name: MayFollow needs the mode and owner of the folder that holds a
        // link.
        here = st;
    }
    out.Outcome = TFolderPath::fpOpen;
    out.Fd = fd;
    out.Where.clear();
    return out;
}
