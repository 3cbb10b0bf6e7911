/*
 * Turns what the user typed as a target into host folders and files to scan, or into an error
 * text. The mount table is parsed once into a list, which the caller passes on, so the functions
 * that pick disks or removable media work on that list and read no file. A lone drive letter or
 * "*" is settled here; other text is taken as a host path if it exists, else handed to the DOS
 * path rules. Database paths share that last step but stay relative.
 */
#include "virotrap/Targets.h"
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include "platform/dos/DosPath.h"

namespace {
// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A first digit of at most 3 keeps the value within a byte (\377 is 255); "\040" gives 4 *
        // 8 = 32, a blank.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3') {
            out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool LocalDiskType(const std::string& type) {
    static const std::set<std::string> types = {"ext2",  "ext3", "ext4",    "xfs",     "btrfs",   "vfat",   "msdos",
                                                "exfat", "ntfs", "ntfs3",   "fuseblk", "f2fs",    "jfs",    "reiserfs",
                                                "zfs",   "hfs",  "hfsplus", "udf",     "iso9660", "nilfs2", "bcachefs"};
    return types.count(type) > 0;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

const char* DosError(int error, const TReportTexts& t) {
    switch (error) {
        case dosPathNotFound: return t.PathNotFound;
        case dosAccessDenied: return t.AccessDenied;
        case dosInvalidDrive: return t.InvalidDrive;
        default: return t.FileNotFound;
    }
}
// An absolute path without its "." names and doubled slashes, which lead
// nowhere else ("/home/u/." is "/home/u"): the report's paths, and the ones the
// exclusions match, are those a user writes. A slash at the end stays.
std::string WithoutDots(const std::string& path) {
    std::string out;
    size_t start = 0;
    // ".." is kept, since after a symbolic link it may lead elsewhere than the text suggests.
    // "/home//u/./" becomes "/home/u/", and "/." becomes "/".
    while (start <= path.size()) {
        size_t end = std::min(path.find('/', start), path.size());
        std::string name = path.substr(start, end - start);
        if (!name.empty() && name != ".") out += "/" + name;
        start = end + 1;
    }
    if (out.empty() || (path.back() == '/' && out.back() != '/')) out += "/";
    return out;
}

// A host path that exists is taken as it is (made absolute when asked); anything
// else by the DOS rules. A DOS error code.
int HostPath(const std::string& text, std::string& host, bool absolute) {
    struct stat st;
    bool drive = text.size() >= 2 && text[1] == ':';
    // "X:" goes by the DOS rules even if a file has that name. A NUL would make lstat test only
    // the text before it. lstat also accepts a link whose target is gone.
    if (drive || text.find('\0') != std::string::npos || lstat(text.c_str(), &st) != 0)
        return ResolveDosPath(text, TDosPathKind::Target, host);
    host = text;
    if (absolute && host[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return dosPathNotFound;
        host = WithoutDots(std::string(cwd) + "/" + host);
    }
    return dosOk;
}
}  // namespace

std::vector<TMount> ReadMounts(const std::string& mountinfo) {
    std::vector<TMount> mounts;
    std::ifstream in(mountinfo);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, word;
        if (!(fields >> id >> parent >> device >> root >> point)) continue;
        // The number of optional fields before the "-" varies, so the type is found by the
        // separator and not by position.
        while (fields >> word && word != "-") {
        }
        std::string type;
        if (!(fields >> type)) continue;
        // Unescaped only after the split, or a blank in the mount point would break the fields. A
        // file that cannot be opened yields an empty list.
        mounts.push_back({Unescape(point), type, device});
    }
    return mounts;
}

std::vector<std::string> LocalDiskMounts(const std::vector<TMount>& mounts) {
    std::vector<std::string> points{"/"};
    // Seeded with the root's device first, wherever "/" stands in the table, so another mount of
    // the same file system is not scanned twice.
    std::set<std::string> devices;
    for (const auto& m : mounts)
        if (m.Point == "/") devices.insert(m.Device);
    for (const auto& m : mounts) {
        // The insert comes last, so only accepted mounts claim a device; the first one wins. With
        // 8:2 on /home and then /mnt/b, only /home is listed.
        if (m.Point == "/" || !LocalDiskType(m.Type) || !devices.insert(m.Device).second) continue;
        points.push_back(m.Point);
    }
    return points;
}

std::vector<std::string> RemovableMounts(const std::vector<TMount>& mounts) {
    std::vector<std::string> points;
    for (const auto& m : mounts)
        if ((StartsWith(m.Point, "/media/") || StartsWith(m.Point, "/run/media/")) &&
            std::find(points.begin(), points.end(), m.Point) == points.end())
            points.push_back(m.Point);
    // Sorted so that the order does not hang on which medium was mounted first.
    std::sort(points.begin(), points.end());
    return points;
}

TTargetChoice ResolveTarget(const std::string& text, const std::vector<TMount>& mounts, const TReportTexts& t) {
    TTargetChoice choice;
    if (text == "*") {
        choice.Kind = TTargetChoice::tkDrive;
        char letter = 'C';
        for (const auto& point : LocalDiskMounts(mounts)) {
            choice.Targets.push_back({point, std::string(1, letter) + ":", true});
            // The 24th mount gets Z:, and later ones keep it.
            if (letter < 'Z') ++letter;
        }
        return choice;
    }
    if (text.size() == 2 && text[1] == ':') {
        // Clearing bit 0x20 makes the letter upper case: "c" (0x63) becomes "C" (0x43).
        char letter = char(text[0] & ~0x20);
        if (letter == 'A' || letter == 'B') {
            choice.Kind = TTargetChoice::tkRemovable;
            // A is 0 and B is 1; Targets stays empty, as no mount is looked up here.
            choice.Removable = letter - 'A';
            return choice;
        }
        if (letter == 'C') {
            choice.Kind = TTargetChoice::tkDrive;
            choice.Targets.push_back({"/", "C:", true});
            return choice;
        }
        choice.Error = text + " " + DosError(dosInvalidDrive, t);
        return choice;
    }
    std::string host;
    int error = HostPath(text, host, true);
    if (error != dosOk) {
        choice.Error = text + ": " + DosError(error, t);
        return choice;
    }
    choice.Kind = TTargetChoice::tkPath;
    choice.Targets.push_back({host, "", false});
    return choice;
}

std::string DatabaseHostPath(const std::string& text) {
    std::string host;
    // A path that does not resolve is returned as typed, with no error raised here.
    return HostPath(text, host, false) == dosOk ? host : text;
}
