#include "platform/screen/FdWrite.h"
#include "virotrap/TQuarantine.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>
#include <vector>
#include "virotrap/TFolderPath.h"
#include "virotrap/TSha256.h"

namespace {
std::string Error(const char* what, int error = errno) { return std::string(what) + ": " + std::strerror(error); }

// Values keep every byte; blanks, controls, '%' and '=' are written as %XX.
std::string Encode(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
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
        if (i + 2 >= s.size()) return false;
        int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return true;
}

bool ValidId(const std::string& id) {
    return !id.empty() && id.size() < 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
    });
}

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

bool SameFile(const struct stat& st, uint64_t device, uint64_t inode) {
    return S_ISREG(st.st_mode) && uint64_t(st.st_dev) == device && uint64_t(st.st_ino) == inode;
}

// Writes name in folder through a synced temporary beside it, so the name holds
// either nothing or the whole text.
bool WriteFileAt(int folder, const std::string& name, const std::string& text) {
    std::string temp = name + ".tmp";
    int fd = openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && renameat(folder, temp.c_str(), folder, name.c_str()) == 0 && fsync(folder) == 0) return true;
    int error = errno;
    unlinkat(folder, temp.c_str(), 0);
    errno = error;
    return false;
}

bool ReadFileAt(int folder, const std::string& name, std::string& text) {
    int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 && text.size() < (1 << 20)) text.append(buf, size_t(n));
    close(fd);
    return n == 0;
}

bool ReadRecord(int folder, const std::string& id, TQuarantineRecord& r) {
    std::string text;
    if (!ReadFileAt(folder, id + ".rec", text) || !ParseRecord(text, r)) return false;
    r.Id = id;
    return true;
}

// The data of an entry, opened only when it is the regular file of the size
// its record says (a link, a FIFO or a file grown since is not the entry's).
int OpenData(int folder, const TQuarantineRecord& r) {
    int fd = openat(folder, (r.Id + ".dat").c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != r.Size)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The folder part and the last name of an absolute path.
void Split(const std::string& path, std::string& folder, std::string& name) {
    size_t slash = path.rfind('/');
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
}

// The folder a restore writes in, opened by TFolderPath's rules: no link on
// the way, and each folder root's or the file's owner's.
TFolderPath OpenRestoreFolder(const TQuarantineRecord& r, std::string& name) {
    std::string folder;
    Split(r.Path, folder, name);
    return OpenFolderPath(folder, {false, {0, uid_t(r.Uid)}});
}

// The temporary name a restore by copy writes beside its target.
std::string RestoreTemp(const std::string& id) { return ".virotrap-restore-" + id; }

void SyncFolder(int folder) {
    int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}
}  // namespace

std::string FormatRecord(const TQuarantineRecord& r) {
    std::ostringstream out;
    out << "path=" << Encode(r.Path) << "\nmode=" << std::oct << r.Mode << std::dec << "\nuid=" << r.Uid
        << "\ngid=" << r.Gid << "\nsize=" << r.Size << "\nsha256=" << r.Sha256 << "\nfinding=" << Encode(r.Finding)
        << "\ntime=" << r.Time << "\n";
    return out.str();
}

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
            // Empty: a record written for data whose own record was lost.
            if (!Decode(value, r.Path) || (!r.Path.empty() && r.Path[0] != '/')) return false;
            path = true;
        } else if (key == "finding") {
            if (!Decode(value, r.Finding)) return false;
        } else if (key == "sha256") {
            r.Sha256 = value;
        } else if (key == "mode") {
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
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/") + "/.local/share";
    }
    return base + "/virotrap/quarantine";
}

std::timed_mutex& TQuarantine::MoveLock() {
    static std::timed_mutex lock;
    return lock;
}

TQuarantine::~TQuarantine() {
    if (fd_ >= 0) close(fd_);
}

bool TQuarantine::Open(bool create, std::string& reason) {
    if (fd_ >= 0) return true;
    if (create) {
        // Missing parents are made private too, as the data folder's rules ask.
        for (size_t slash = folder_.find('/', 1); slash != std::string::npos; slash = folder_.find('/', slash + 1))
            mkdir(folder_.substr(0, slash).c_str(), 0700);
        mkdir(folder_.c_str(), 0700);
    }
    int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        reason = Error(folder_.c_str());
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        reason = FillText(texts_->NotOwnFolder, folder_);
        close(fd);
        errno = EPERM;
        return false;
    }
    if ((st.st_mode & 0777) != 0700) fchmod(fd, 0700);
    fd_ = fd;
    // Every program that uses the store holds it shared; the one that finds
    // no other puts right what kills left.
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) Repair();
    flock(fd_, LOCK_SH);
    return true;
}

bool TQuarantine::Identity(uint64_t& device, uint64_t& inode) const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
    device = uint64_t(st.st_dev);
    inode = uint64_t(st.st_ino);
    return true;
}

void TQuarantine::Repair() {
    std::map<std::string, std::vector<std::string>> entries;  // id -> the suffixes there
    int listing = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listing < 0 ? nullptr : fdopendir(listing);
    if (!d) {
        if (listing >= 0) close(listing);
        return;
    }
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        size_t dot = name.find('.');
        if (dot == std::string::npos || !ValidId(name.substr(0, dot))) continue;
        entries[name.substr(0, dot)].push_back(name.substr(dot));
    }
    closedir(d);
    for (const auto& entry : entries) {
        const auto& id = entry.first;
        const auto& suffixes = entry.second;
        auto has = [&](const char* suffix) { return std::count(suffixes.begin(), suffixes.end(), suffix) > 0; };
        // A copy or a record that was being written: the move had not begun.
        for (const char* part : {".part", ".rec.tmp", ".restore.tmp"})
            if (has(part)) unlinkat(fd_, (id + part).c_str(), 0);
        TQuarantineRecord r;
        bool record = has(".rec") && ReadRecord(fd_, id, r);
        if (has(".restore")) {
            // A restore by copy was under way: its copy beside the target goes;
            // when that copy had already become the target, so does the entry.
            bool done = false;
            std::string name;
            TFolderPath at = record && !r.Path.empty() ? OpenRestoreFolder(r, name) : TFolderPath{};
            if (at.Outcome == TFolderPath::fpOpen) {
                struct stat temp, target;
                std::string tempName = RestoreTemp(id);
                if (fstatat(at.Fd, tempName.c_str(), &temp, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(temp.st_mode)) {
                    done = fstatat(at.Fd, name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 &&
                           target.st_dev == temp.st_dev && target.st_ino == temp.st_ino;
                    unlinkat(at.Fd, tempName.c_str(), 0);
                    SyncFolder(at.Fd);
                }
                close(at.Fd);
            }
            if (done) {
                unlinkat(fd_, (id + ".dat").c_str(), 0);
                fsync(fd_);
                unlinkat(fd_, (id + ".rec").c_str(), 0);
            }
            unlinkat(fd_, (id + ".restore").c_str(), 0);
        }
        struct stat st, rec;
        bool data = fstatat(fd_, (id + ".dat").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (has(".rec") && !data) {
            // A move that never happened, or a restore or delete that had
            // taken the data and not yet the record.
            unlinkat(fd_, (id + ".rec").c_str(), 0);
        } else if (data && S_ISREG(st.st_mode) && fstatat(fd_, (id + ".rec").c_str(), &rec, 0) != 0) {
            // Data without its record (never left by this program's own steps):
            // kept, listed with what is known of it.
            TQuarantineRecord lost;
            lost.Mode = st.st_mode & 07777;
            lost.Uid = st.st_uid;
            lost.Gid = st.st_gid;
            lost.Size = uint64_t(st.st_size);
            lost.Time = st.st_mtime;
            WriteFileAt(fd_, id + ".rec", FormatRecord(lost));
        }
    }
    fsync(fd_);
}

// Copies size bytes of from into to, hashing them as they go, and syncs to.
// False (errno set) when from has fewer, a read or write fails, or the program
// is to end.
bool TQuarantine::CopyInto(int from, uint64_t size, int to, std::string& sha) {
    TSha256 hash;
    std::vector<char> buf(1 << 16);
    for (uint64_t offset = 0; offset < size;) {
        if (stop_ && stop_->load(std::memory_order_relaxed)) {
            errno = EINTR;
            return false;
        }
        ssize_t n = pread(from, buf.data(), size_t(std::min<uint64_t>(buf.size(), size - offset)), off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENODATA;  // cut short since it was checked
            return false;
        }
        if (!WriteAll(to, buf.data(), size_t(n))) return false;
        hash.Update(buf.data(), size_t(n));
        offset += uint64_t(n);
    }
    sha = hash.Finish();
    return fsync(to) == 0;
}

bool TQuarantine::Move(const TScanFile& file, const std::string& finding, std::string& id, std::string& reason) {
    std::lock_guard<std::timed_mutex> hold(MoveLock());
    if (!Open(true, reason)) return false;
    // The name must still lead to the file that was checked, as it was checked.
    struct stat st, now;
    if (!file.Folder || file.Name.empty() ||
        fstatat(file.Folder->Fd, file.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(now, file.Device, file.Inode) || fstat(file.Fd, &st) != 0 || uint64_t(st.st_size) != file.Size) {
        reason = texts_->FileChanged;
        return false;
    }
    const int parent = file.Folder->Fd;
    TQuarantineRecord record;
    record.Path = file.HostPath;
    record.Finding = finding;
    record.Mode = st.st_mode & 07777;
    record.Uid = st.st_uid;
    record.Gid = st.st_gid;
    record.Size = file.Size;
    record.Time = time(nullptr);
    id = NewId();
    const std::string rec = id + ".rec", dat = id + ".dat";

    // A file with other names is copied: they keep their inode, bytes and mode.
    struct stat store;
    if (st.st_nlink != 1 || fstat(fd_, &store) != 0 || store.st_dev != st.st_dev)
        return MoveByCopy(file, record, id, reason);
    record.Sha256 = FileSha256(file.Fd, file.Size, stop_);
    if (record.Sha256.empty()) {
        reason = Error(texts_->CannotReadIt);
        return false;
    }
    if (!WriteFileAt(fd_, rec, FormatRecord(record))) {
        reason = Error(texts_->CannotWriteRecord);
        return false;
    }
    if (renameat(parent, file.Name.c_str(), fd_, dat.c_str()) != 0) {
        int error = errno;
        unlinkat(fd_, rec.c_str(), 0);
        if (error == EXDEV) return MoveByCopy(file, record, id, reason);  // another mount of the same disk
        reason = Error(texts_->CannotMoveIt, error);
        return false;
    }
    // A rename moves whatever has the name at that moment: anything but the
    // file that was checked, as it was checked, goes back where it was.
    if (fstatat(fd_, dat.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(now, file.Device, file.Inode) ||
        uint64_t(now.st_size) != file.Size) {
        if (renameat2(fd_, dat.c_str(), parent, file.Name.c_str(), RENAME_NOREPLACE) == 0 ||
            renameat2(fd_, dat.c_str(), parent, (".virotrap-" + id).c_str(), RENAME_NOREPLACE) == 0) {
            unlinkat(fd_, rec.c_str(), 0);
        } else {
            // Nowhere to put it: it stays, with a record of what it is.
            record.Mode = now.st_mode & 07777;
            record.Uid = now.st_uid;
            record.Gid = now.st_gid;
            record.Size = uint64_t(now.st_size);
            record.Sha256.clear();
            WriteFileAt(fd_, rec, FormatRecord(record));
        }
        fsync(fd_);
        reason = texts_->FileChanged;
        return false;
    }
    if (now.st_nlink == 1) fchmod(file.Fd, 0600);
    fsync(fd_);
    fsync(parent);
    return true;
}

bool TQuarantine::MoveByCopy(const TScanFile& file, TQuarantineRecord& record, const std::string& id,
                             std::string& reason) {
    const std::string rec = id + ".rec", dat = id + ".dat", part = id + ".part";
    const int parent = file.Folder->Fd;
    auto fail = [&](const std::string& why) {
        unlinkat(fd_, part.c_str(), 0);
        unlinkat(fd_, dat.c_str(), 0);
        fsync(fd_);
        unlinkat(fd_, rec.c_str(), 0);
        reason = why;
        return false;
    };
    int to = openat(fd_, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (to < 0) return fail(Error(texts_->CannotCopyIt));
    bool copied = CopyInto(file.Fd, file.Size, to, record.Sha256);
    int error = errno;
    if (close(to) != 0 || !copied)
        return fail(error == ENODATA ? std::string(texts_->FileChanged) : Error(texts_->CannotCopyIt, error));
    if (!WriteFileAt(fd_, rec, FormatRecord(record))) return fail(Error(texts_->CannotWriteRecord));
    if (renameat(fd_, part.c_str(), fd_, dat.c_str()) != 0 || fsync(fd_) != 0) return fail(Error(texts_->CannotCopyIt));
    // The copy is whole and synced: only now the name goes, if it still leads
    // to the file that was checked.
    struct stat now;
    if (fstatat(parent, file.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(now, file.Device, file.Inode))
        return fail(texts_->FileChanged);
    if (unlinkat(parent, file.Name.c_str(), 0) != 0) return fail(Error(texts_->CannotRemoveIt));
    fsync(parent);
    return true;
}

std::vector<TQuarantineRecord> TQuarantine::List(std::string& reason) {
    std::vector<TQuarantineRecord> records;
    std::string why;
    if (!Open(false, why)) {
        if (errno != ENOENT) reason = why;
        return records;
    }
    int listing = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listing < 0 ? nullptr : fdopendir(listing);
    if (!d) {
        if (listing >= 0) close(listing);
        reason = Error(folder_.c_str());
        return records;
    }
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".rec") != 0) continue;
        std::string id = name.substr(0, name.size() - 4);
        struct stat st;
        TQuarantineRecord r;
        // A record without its file is a move under way in another program.
        if (!ValidId(id) || fstatat(fd_, (id + ".dat").c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (ReadRecord(fd_, id, r)) records.push_back(r);
    }
    closedir(d);
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.Time != b.Time ? a.Time < b.Time : a.Id < b.Id; });
    return records;
}

bool TQuarantine::Restore(const std::string& id, std::string& path, std::string& reason) {
    std::lock_guard<std::timed_mutex> hold(MoveLock());
    TQuarantineRecord r;
    std::string why;
    if (!ValidId(id) || !Open(false, why) || !ReadRecord(fd_, id, r)) {
        reason = FillText(texts_->NoSuchEntry, id);
        return false;
    }
    path = r.Path;
    if (r.Path.empty()) {
        reason = texts_->OriginalPlaceUnknown;
        return false;
    }
    std::string name;
    TFolderPath at = OpenRestoreFolder(r, name);
    switch (at.Outcome) {
        case TFolderPath::fpOpen: break;
        case TFolderPath::fpLink: reason = FillText(texts_->LinkOnTheWay, at.Where); return false;
        case TFolderPath::fpOwner: reason = FillText(texts_->OthersFolderOnTheWay, at.Where); return false;
        case TFolderPath::fpError:
            reason = std::string(texts_->CannotRestore) + ": " + at.Where + ": " + std::strerror(at.Error);
            return false;
    }
    const int folder = at.Fd;
    int data = OpenData(fd_, r);
    auto fail = [&](const std::string& because) {
        if (data >= 0) close(data);
        close(folder);
        reason = because;
        return false;
    };
    // Checked whole before it goes back: a store entry changed since its move
    // is not put anywhere.
    if (data < 0 || r.Sha256.empty() || FileSha256(data, r.Size, stop_) != r.Sha256)
        return fail(texts_->DataDoesNotMatch);
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return fail(FillText(texts_->NameTaken, path));

    // The owner first: a change of owner clears the set-user-ID bits.
    if (fchown(data, r.Uid, r.Gid) != 0) {
    }  // only root can give a file away
    fchmod(data, r.Mode);
    const std::string dat = id + ".dat";
    if (renameat2(fd_, dat.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0) {
        int error = errno;
        fchmod(data, 0600);
        if (error != EXDEV) {
            return fail(error == EEXIST ? FillText(texts_->NameTaken, path) : Error(texts_->CannotRestore, error));
        }
        if (!RestoreByCopy(data, r, folder, name, reason)) return fail(reason);
    }
    SyncFolder(folder);
    unlinkat(fd_, (id + ".rec").c_str(), 0);
    fsync(fd_);
    close(data);
    close(folder);
    return true;
}

// The restore across file systems: a note in the store names the copy made
// beside the target, so that a kill leaves nothing there that the next start
// does not remove; the copy is linked to the target's name only when whole.
bool TQuarantine::RestoreByCopy(int data, const TQuarantineRecord& r, int folder, const std::string& name,
                                std::string& reason) {
    const std::string note = r.Id + ".restore", temp = RestoreTemp(r.Id);
    if (!WriteFileAt(fd_, note, temp + "\n")) {
        reason = Error(texts_->CannotRestore);
        return false;
    }
    auto fail = [&](const std::string& why, bool made) {
        if (made) unlinkat(folder, temp.c_str(), 0);
        unlinkat(fd_, note.c_str(), 0);
        reason = why;
        return false;
    };
    int to = openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (to < 0) return fail(Error(texts_->CannotRestore), false);
    std::string sha;
    bool ok = CopyInto(data, r.Size, to, sha);
    int error = errno;
    if (fchown(to, r.Uid, r.Gid) != 0) {
    }
    fchmod(to, r.Mode);
    ok = close(to) == 0 && ok;
    if (!ok) return fail(Error(texts_->CannotRestore, error), true);
    if (sha != r.Sha256) return fail(texts_->DataDoesNotMatch, true);
    // linkat refuses an existing name: a file that appeared meanwhile stays.
    if (linkat(folder, temp.c_str(), folder, name.c_str(), 0) != 0) {
        error = errno;
        return fail(error == EEXIST ? FillText(texts_->NameTaken, r.Path) : Error(texts_->CannotRestore, error), true);
    }
    unlinkat(folder, temp.c_str(), 0);
    SyncFolder(folder);
    unlinkat(fd_, (r.Id + ".dat").c_str(), 0);
    fsync(fd_);
    unlinkat(fd_, (r.Id + ".rec").c_str(), 0);
    unlinkat(fd_, note.c_str(), 0);
    return true;
}

bool TQuarantine::Delete(const std::string& id, std::string& path, std::string& reason) {
    std::lock_guard<std::timed_mutex> hold(MoveLock());
    reason = FillText(texts_->NoSuchEntry, id);
    if (!ValidId(id)) return false;
    std::string folderReason;
    if (!Open(false, folderReason)) {
        if (errno != ENOENT) reason = folderReason;
        return false;
    }
    TQuarantineRecord r;
    if (!ReadRecord(fd_, id, r)) return false;
    path = r.Path;
    // The data goes first: a kill in between leaves a record without data, which
    // the listing passes by, never data without its record.
    if (unlinkat(fd_, (id + ".dat").c_str(), 0) != 0 && errno != ENOENT) {
        reason = Error(texts_->CannotDelete);
        return false;
    }
    fsync(fd_);
    bool ok = unlinkat(fd_, (id + ".rec").c_str(), 0) == 0 || errno == ENOENT;
    if (!ok) reason = Error(texts_->CannotDeleteRecord);
    fsync(fd_);
    return ok;
}
