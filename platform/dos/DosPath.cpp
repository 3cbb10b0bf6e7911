// DOS path rules on the host file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>
#include "platform/dos/DosPath.h"
#include "platform/base/Utf8.h"

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// The letter of a name at i, for comparing regardless of case: ASCII letters and
// the Cyrillic ones of U+0400..U+045F (А-Я, Ё and the other Slavic capitals with
// their small letters) fold to small; the rest of the Cyrillic block up to
// U+047F is a letter as it is; any other byte stands for itself. Returns the
// bytes the letter takes.
size_t FoldedLetter(std::string_view s, size_t i, unsigned& letter) {
    if (uint8_t(s[i]) == 0xD0 || uint8_t(s[i]) == 0xD1) {  // the leads of U+0400..U+047F
        TUtf8Char c = Utf8CharAt(s, i);
        if (c.Kind == TUtf8Char::kValid && c.Char >= 0x400 && c.Char <= 0x47F) {
            unsigned ch = unsigned(c.Char);
            if (ch >= 0x410 && ch <= 0x42F)
                ch += 0x20;  // А..Я
            else if (ch < 0x410)
                ch += 0x50;  // Ѐ..Џ, Ё among them
            letter = ch;     // above any byte value
            return c.Length;
        }
    }
    letter = uint8_t(Lower(s[i]));
    return 1;
}

bool EndsWithIgnoringCase(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (s.size() <= n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(s[s.size() - n + i]) != suffix[i]) return false;
    return true;
}

std::string Join(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

enum class TFound { Yes, No, Denied };

// The entry of dir that name stands for: itself when it exists, else the first
// (in byte order) of the entries equal to it ignoring case. A directory is
// wanted for every name but the last.
TFound Match(const std::string& dir, const std::string& name, bool wantDirectory, std::string& found) {
    struct stat st;
    auto fits = [&](const std::string& path, int& error) {
        if (stat(path.c_str(), &st) != 0) {
            error = errno;
            return false;
        }
        return !wantDirectory || S_ISDIR(st.st_mode);
    };
    int error = 0;
    if (fits(Join(dir, name), error)) {
        found = name;
        return TFound::Yes;
    }
    if (error == EACCES) return TFound::Denied;
    if (name == "." || name == "..") return TFound::No;
    DIR* d = opendir(dir.c_str());
    if (!d) return errno == EACCES ? TFound::Denied : TFound::No;
    bool any = false;
    while (dirent* e = readdir(d)) {
        if (!SameNameIgnoringCase(e->d_name, name)) continue;
        if (any && std::strcmp(e->d_name, found.c_str()) >= 0) continue;
        int ignored;
        if (fits(Join(dir, e->d_name), ignored)) {
            found = e->d_name;
            any = true;
        }
    }
    closedir(d);
    return any ? TFound::Yes : TFound::No;
}

std::string CurrentDirectory() {
    std::string buf(4096, '\0');
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return ".";
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned x, y;
        i += FoldedLetter(a, i, x);
        j += FoldedLetter(b, j, y);
        if (x != y) return false;
    }
    return i == a.size() && j == b.size();
}

int ResolveDosPath(const std::string& dosPath, TDosPathKind kind, std::string& hostPath) {
    hostPath.clear();
    if (dosPath.empty() || dosPath.find('\0') != std::string::npos) return dosFileNotFound;
    size_t i = 0;
    if (dosPath.size() >= 2 && dosPath[1] == ':') {
        if (Lower(dosPath[0]) != 'c') return dosInvalidDrive;
        i = 2;
    }
    std::string dir = i < dosPath.size() && IsSeparator(dosPath[i]) ? "/" : CurrentDirectory();

    std::vector<std::string> names;
    for (size_t start = i; start <= dosPath.size(); ++start) {
        size_t end = start;
        while (end < dosPath.size() && !IsSeparator(dosPath[end])) ++end;
        if (end > start) names.push_back(dosPath.substr(start, end - start));
        start = end;
    }
    // A path that ends in a separator names a directory; the file check refuses it.
    bool lastIsFile = !names.empty() && !IsSeparator(dosPath.back());
    if (kind == TDosPathKind::NewFile && !lastIsFile) return dosFileNotFound;

    for (size_t k = 0; k < names.size(); ++k) {
        bool last = k + 1 == names.size() && lastIsFile;
        std::string found;
        TFound f = Match(dir, names[k], !last, found);
        if (f == TFound::No && last && kind == TDosPathKind::NewFile) {
            f = TFound::Yes;  // created under the name as written
            found = names[k];
        }
        if (f == TFound::No && last && kind == TDosPathKind::Program)
            for (const char* ext : {".exe", ".com"})
                if (EndsWithIgnoringCase(names[k], ext)) {
                    std::string stem = names[k].substr(0, names[k].size() - 4);
                    f = Match(dir, stem, false, found);
                }
        if (f == TFound::Denied) return dosAccessDenied;
        if (f == TFound::No) return last ? dosFileNotFound : dosPathNotFound;
        dir = Join(dir, found);
    }
    hostPath = dir;
    return dosOk;
}

int ResolveFilePath(const std::string& dosPath, std::string& hostPath) {
    return ResolveDosPath(dosPath, TDosPathKind::NewFile, hostPath);
}
