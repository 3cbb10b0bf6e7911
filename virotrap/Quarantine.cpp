/*
 * Keeps files in a private folder and lists, restores or deletes them there. An entry is two files
 * sharing an id: a text record (.rec) and the contents (.dat). Move writes the record first, then
 * brings the contents in by rename, or by a copy when the file system differs. Restore compares
 * the contents' hash with the record before it puts the file back. These two and Delete hold one
 * process-wide lock and work relative to a folder descriptor from OpenFolder, while List takes no
 * lock and passes over incomplete entries.
 */
#include "platform/screen/FdWrite.h"
#include "virotrap/Quarantine.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include "virotrap/Sha256.h"

namespace {
// The default argument reads errno at the call; callers pass a saved value where a later call may
// have changed it.
std::string Error(const char* what, int error = errno) { return std::string(what) + ": " + std::strerror(error); }

// Values keep every byte; blanks, controls, '%' and '=' are written as %XX.
std::string Encode(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        // Newlines are encoded too, so a value stays on its one line of the record: "a b%" becomes
        // "a%20b%25".
        if (c <= 0x20 || c == 0x7F || c == '%' || c == '=') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Decode(const std::string& s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must be there: "%41" gives 'A', while "%4" fails.
        if (i + 2 >= s.size()) return false;
        int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// Ids become file names inside the folder, so '/' and '.' are refused: an id such as "../x" would
// lead out of it.
bool ValidId(const std::string& id) {
    return !id.empty() && id.size() < 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
    });
}

// The time has a resolution of one second; the process id and the counter tell apart ids made
// within the same second.
std::string NewId() {
    static std::atomic<unsigned> counter{0};
    char buf[64];
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    size_t n = strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    snprintf(buf + n, sizeof buf - n, "-%d-%u", int(getpid()), counter++);
    return buf;
}

// Copies from's whole contents into to (from offset 0), then syncs to.
bool CopyContents(int from, int to) {
    char buf[1 << 16];
    off_t offset = 0;
    for (;;) {
        // pread takes its own offset, so it does not matter how far the descriptor was read
        // before.
        ssize_t n = pread(from, buf, sizeof buf, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!WriteAll(to, buf, size_t(n))) return false;
        offset += n;
    }
    // The sync's result counts, because the callers remove the source once the copy has succeeded.
    return fsync(to) == 0;
}

// Makes a rename or removal in the folder last through a crash. Failures are passed over, as the
// change itself is already done.
void SyncFolder(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".".
std::string ParentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Device and inode identify a file whatever its name. Callers fill st without following links, so
// a symbolic link put in the file's place fails the regular-file test.
bool SameFile(const struct stat& st, uint64_t device, uint64_t inode) {
    return S_ISREG(st.st_mode) && uint64_t(st.st_dev) == device && uint64_t(st.st_ino) == inode;
}

// Writes name in folder through a synced temporary beside it, so the name holds
// either nothing or the whole text.
bool WriteFileAt(int folder, const std::string& name, const std::string& text) {
    std::string temp = name + ".tmp";
    // O_TRUNC reuses a temporary left by an interrupted write, and O_NOFOLLOW refuses a link under
    // that name.
    int fd = openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
    // close stands before the && so that it runs even when the write failed.
    ok = close(fd) == 0 && ok;
    if (ok && renameat(folder, temp.c_str(), folder, name.c_str()) == 0) {
        fsync(folder);
        return true;
    }
    unlinkat(folder, temp.c_str(), 0);
    return false;
}

// True only when the loop ended at the end of the file. Once 1 MiB is held, a further non-empty
// read stops it with n still positive, which fails just as a read error does.
bool ReadFileAt(int folder, const std::string& name, std::string& text) {
    int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 && text.size() < (1 << 20)) text.append(buf, size_t(n));
    close(fd);
    return n == 0;
}
}  // namespace

// One key=value per line, in the form ParseRecord reads back. The mode is written in octal, and
// std::dec switches back before the numbers that follow.
std::string FormatRecord(const TQuarantineRecord& r) {
    std::ostringstream out;
    out << "path=" << Encode(r.Path) << "\nmode=" << std::oct << r.Mode << std::dec << "\nuid=" << r.Uid
        << "\ngid=" << r.Gid << "\nsize=" << r.Size << "\nsha256=" << r.Sha256 << "\nfinding=" << Encode(r.Finding)
        << "\ntime=" << r.Time << "\n";
    return out.str();
}

// Splits each line at its first '='. Unknown keys are passed over, but a line without '=' fails
// the whole record, and an absolute path must be present. On failure r may be partly filled.
bool ParseRecord(const std::string& text, TQuarantineRecord& r) {
    std::istringstream in(text);
    std::string line;
    bool path = false;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) return false;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        char* end = nullptr;
        if (key == "path") {
            if (!Decode(value, r.Path) || r.Path.empty() || r.Path[0] != '/') return false;
            path = true;
        } else if (key == "finding") {
            if (!Decode(value, r.Finding)) return false;
        } else if (key == "sha256") {
            r.Sha256 = value;
        } else if (key == "mode") {
            // The mask drops the file type bits: "100644" gives 0644.
            r.Mode = unsigned(std::strtoul(value.c_str(), &end, 8)) & 07777;
        } else if (key == "uid") {
            r.Uid = unsigned(std::strtoul(value.c_str(), &end, 10));
        } else if (key == "gid") {
            r.Gid = unsigned(std::strtoul(value.c_str(), &end, 10));
        } else if (key == "size") {
            r.Size = std::strtoull(value.c_str(), &end, 10);
        } else if (key == "time") {
            r.Time = std::strtoll(value.c_str(), &end, 10);
        }
    }
    return path;
}

std::string TQuarantine::DefaultFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask.
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/") + "/.local/share";
    }
    return base + "/virotrap/quarantine";
}

// The static is shared by every TQuarantine object in the process; it does not hold back other
// processes.
std::mutex& TQuarantine::MoveLock() {
    static std::mutex lock;
    return lock;
}

int TQuarantine::OpenFolder(bool create, std::string& reason) {
    if (create) {
        // Missing parents are made private too, as the data folder's rules ask.
        for (size_t slash = folder_.find('/', 1); slash != std::string::npos; slash = folder_.find('/', slash + 1))
            mkdir(folder_.substr(0, slash).c_str(), 0700);
        // The results of mkdir are not looked at: the folder usually exists already, and the open
        // below reports a folder that cannot be reached.
        mkdir(folder_.c_str(), 0700);
    }
    int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        reason = Error(folder_.c_str());
        return -1;
    }
    struct stat st;
    // Checked on the descriptor, so the folder judged is the very one the caller goes on to use.
    // On success the caller owns that descriptor and must close it.
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        reason = FillText(texts_->NotOwnFolder, folder_);
        close(fd);
        return -1;
    }
    if ((st.st_mode & 0777) != 0700) fchmod(fd, 0700);
    return fd;
}

bool TQuarantine::Move(const TScanFile& file, const std::string& finding, std::string& id, std::string& reason) {
    std::lock_guard<std::mutex> hold(MoveLock());
    struct stat st;
    // The path may have come to name something else since Device and Inode were noted.
    if (lstat(file.HostPath.c_str(), &st) != 0 || !SameFile(st, file.Device, file.Inode)) {
        reason = texts_->FileChanged;
        return false;
    }
    int folder = OpenFolder(true, reason);
    if (folder < 0) return false;

    TQuarantineRecord record;
    record.Path = file.HostPath;
    record.Finding = finding;
    // Mode and owner are noted now because the stored file gets mode 0600; Restore sets them again
    // from the record.
    record.Mode = st.st_mode & 07777;
    record.Uid = st.st_uid;
    record.Gid = st.st_gid;
    record.Size = uint64_t(st.st_size);
    record.Time = time(nullptr);
    record.Sha256 = FileSha256(file.Fd);
    id = NewId();
    const std::string rec = id + ".rec", dat = id + ".dat", part = id + ".part";
    // Failures from here on end in this lambda, which removes the partial copy and the record and
    // closes the folder. The message is built before the call, so it quotes the errno of the step
    // that failed, not of the clean-up.
    auto fail = [&](const std::string& why) {
        unlinkat(folder, part.c_str(), 0);
        unlinkat(folder, rec.c_str(), 0);
        close(folder);
        reason = why;
        return false;
    };
    if (record.Sha256.empty()) return fail(Error(texts_->CannotReadIt));
    // The record is written before the contents arrive: a kill in between leaves a record that
    // List skips, whereas the other order could leave contents with no known origin.
    if (!WriteFileAt(folder, rec, FormatRecord(record))) return fail(Error(texts_->CannotWriteRecord));

    if (renameat(AT_FDCWD, file.HostPath.c_str(), folder, dat.c_str()) == 0) {
        // A rename moves whatever has the name now: put back anything that is
        // not the file that was checked.
        if (fstatat(folder, dat.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(st, file.Device, file.Inode)) {
            // RENAME_NOREPLACE spares a file that has taken the name in the meantime.
            renameat2(folder, dat.c_str(), AT_FDCWD, file.HostPath.c_str(), RENAME_NOREPLACE);
            return fail(texts_->FileChanged);
        }
        // Stored contents lose their execute and set-id bits.
        fchmodat(folder, dat.c_str(), 0600, 0);
        // The rename changed two folders, so both are synced.
        fsync(folder);
        SyncFolder(ParentOf(file.HostPath));
        close(folder);
        return true;
    }
    // Only EXDEV, a rename across file systems, calls for the copy below; other errors end the
    // move.
    if (errno != EXDEV) return fail(Error(texts_->CannotMoveIt));

    // Another file system: the copy is whole and synced before the original goes.
    int to = openat(folder, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (to < 0) return fail(Error(texts_->CannotCopyIt));
    bool copied = CopyContents(file.Fd, to);
    // Saved before close, which may set errno itself.
    int error = errno;
    if (close(to) != 0 || !copied) return fail(Error(texts_->CannotCopyIt, error));
    // Until here the copy was named .part, so List, which looks for .dat, could not show it half
    // written.
    if (renameat(folder, part.c_str(), folder, dat.c_str()) != 0) return fail(Error(texts_->CannotCopyIt));
    fsync(folder);
    // The copy took time, so the path is checked again before the unlink. If the original cannot
    // be removed, the stored copy goes instead, and the file is not left in both places.
    if (lstat(file.HostPath.c_str(), &st) != 0 || !SameFile(st, file.Device, file.Inode) ||
        unlink(file.HostPath.c_str()) != 0) {
        error = errno;
        unlinkat(folder, dat.c_str(), 0);
        return fail(Error(texts_->CannotRemoveIt, error));
    }
    SyncFolder(ParentOf(file.HostPath));
    close(folder);
    return true;
}

std::vector<TQuarantineRecord> TQuarantine::List(std::string& reason) {
    std::vector<TQuarantineRecord> records;
    int folder = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        // A folder that does not exist yet means an empty quarantine, not an error.
        if (errno != ENOENT) reason = Error(folder_.c_str());
        return records;
    }
    // On success the stream owns the descriptor and closedir closes it; only the failure path
    // closes it by hand.
    DIR* d = fdopendir(folder);
    if (!d) {
        close(folder);
        return records;
    }
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // Five characters are the least that leave an id before ".rec".
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".rec") != 0) continue;
        std::string id = name.substr(0, name.size() - 4), text;
        struct stat st;
        TQuarantineRecord r;
        // A record without its file is a move that never happened.
        if (!ValidId(id) || fstatat(dirfd(d), (id + ".dat").c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!ReadFileAt(dirfd(d), name, text) || !ParseRecord(text, r)) continue;
        r.Id = id;
        records.push_back(r);
    }
    closedir(d);
    // Oldest first, with the id settling the order of equal times.
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.Time != b.Time ? a.Time < b.Time : a.Id < b.Id; });
    return records;
}

bool TQuarantine::Restore(const std::string& id, std::string& path, std::string& reason) {
    std::lock_guard<std::mutex> hold(MoveLock());
    if (!ValidId(id)) {
        reason = "no such quarantine entry: " + id;
        return false;
    }
    int folder = OpenFolder(false, reason);
    if (folder < 0) return false;
    const std::string rec = id + ".rec", dat = id + ".dat";
    std::string text;
    TQuarantineRecord r;
    // Stays open to the end: the hash, the copy, the mode and the owner all go through this one
    // descriptor, even after the rename has changed the name.
    int data = openat(folder, dat.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (data < 0 || !ReadFileAt(folder, rec, text) || !ParseRecord(text, r)) {
        if (data >= 0) close(data);
        close(folder);
        reason = "no such quarantine entry: " + id;
        return false;
    }
    path = r.Path;
    auto fail = [&](const std::string& why) {
        close(data);
        close(folder);
        reason = why;
        return false;
    };
    if (FileSha256(data) != r.Sha256) return fail("the quarantined file does not match its record");
    struct stat st;
    // Gives a clear message early. A file that appears after this check is still spared, by
    // RENAME_NOREPLACE or by link() below.
    if (lstat(path.c_str(), &st) == 0 || errno != ENOENT) return fail("a file of that name is there: " + path);

    if (renameat2(folder, dat.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        fchmod(data, r.Mode);
        if (fchown(data, r.Uid, r.Gid) != 0) {
        }  // only root can give a file away
    } else if (errno == EXDEV) {
        // The temporary lies beside the target because link() works only within one file system;
        // O_EXCL refuses a name already taken.
        std::string temp = path + ".virotrap-restore";
        int to = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (to < 0) return fail(Error("cannot restore it"));
        bool ok = CopyContents(data, to);
        int error = errno;
        if (fchown(to, r.Uid, r.Gid) != 0) {
        }
        // The mode comes after the owner, since changing the owner can clear the set-id bits.
        fchmod(to, r.Mode);
        ok = close(to) == 0 && ok;
        // link() refuses an existing name: a file that appeared meanwhile stays.
        if (!ok || link(temp.c_str(), path.c_str()) != 0) {
            if (ok) error = errno;
            unlink(temp.c_str());
            return fail(Error("cannot restore it", error));
        }
        // The file now has two names, so removing the temporary one leaves it in place under path.
        unlink(temp.c_str());
        unlinkat(folder, dat.c_str(), 0);
    } else {
        return fail(Error("cannot restore it"));
    }
    SyncFolder(ParentOf(path));
    // The record goes last: a kill before this point leaves a record without contents, which List
    // skips.
    unlinkat(folder, rec.c_str(), 0);
    fsync(folder);
    close(data);
    close(folder);
    return true;
}

bool TQuarantine::Delete(const std::string& id, std::string& path, std::string& reason) {
    std::lock_guard<std::mutex> hold(MoveLock());
    // Set in advance for the plain failures below, while others overwrite it. It stays set on
    // success too, so callers must go by the return value.
    reason = "no such quarantine entry: " + id;
    if (!ValidId(id)) return false;
    std::string folderReason;
    int folder = OpenFolder(false, folderReason);
    if (folder < 0) {
        if (errno != ENOENT) reason = folderReason;
        return false;
    }
    const std::string rec = id + ".rec", dat = id + ".dat";
    std::string text;
    TQuarantineRecord r;
    if (!ReadFileAt(folder, rec, text) || !ParseRecord(text, r)) {
        close(folder);
        return false;
    }
    path = r.Path;
    // The data goes first: a kill in between leaves a record without data, which
    // the listing passes by, never data without its record.
    if (unlinkat(folder, dat.c_str(), 0) != 0 && errno != ENOENT) {
        reason = Error("cannot delete it");
        close(folder);
        return false;
    }
    // Syncing between the two removals keeps their order on the disk as well, should the power
    // fail.
    fsync(folder);
    // A record that is already gone counts as deleted.
    bool ok = unlinkat(folder, rec.c_str(), 0) == 0 || errno == ENOENT;
    if (!ok) reason = Error("cannot delete its record");
    fsync(folder);
    close(folder);
    return ok;
}
