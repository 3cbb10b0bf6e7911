/*
 * Finds, checks and parses the settings file, a line-based text of a key, blanks and a value.
 * ReadVirotrapConfig tries the user's path, then the system's, and hands the first file that
 * exists to ParseVirotrapConfig, which looks each key up in one table and calls that key's reader.
 * Readers check a value before storing it and give the bare reason on failure; the parser puts the
 * path and line number in front.
 */
#include "virotrap/TVirotrapConfig.h"

#include "virotrap/ByteSize.h"
#include "virotrap/TClamdAddress.h"
#include "virotrap/TExclusions.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kMostSessions = 64;
// No settings file is this large; a larger one is a mistake, never read whole.
constexpr off_t kLargestFile = 1 << 20;

// The parsed addresses serve only as a check: what is kept is the text as written, one entry for
// each Daemon line.
bool ReadDaemon(const std::string& value, TVirotrapConfig& config, std::string& error, const TReportTexts& t) {
    std::vector<TClamdAddress> parsed;
    if (!ParseClamdAddressList(value, parsed, error, t)) return false;
    if (parsed.empty()) {
        error = FillText(t.ConfigNeedsValue, "Daemon");
        return false;
    }
    config.Daemons.push_back(value);
    return true;
}

bool ReadDatabase(const std::string& value, TVirotrapConfig& config, std::string&, const TReportTexts&) {
    config.Databases.push_back(value);
    return true;
}

bool ReadMaxSessions(const std::string& value, TVirotrapConfig& config, std::string& error, const TReportTexts& t) {
    // Three digits at most, so stoul can neither throw nor overflow. Anything else becomes 0 and
    // fails the range test below: "abc" and "1000" are refused alike, while "064" is read as 64.
    bool digits = !value.empty() && value.size() <= 3 &&
                  std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    unsigned n = digits ? static_cast<unsigned>(std::stoul(value)) : 0;
    if (n < 1 || n > kMostSessions) {
        error = FillText(t.ConfigBadNumber, "MaxSessions", std::to_string(kMostSessions));
        return false;
    }
    config.MaxSessions = n;
    return true;
}

bool ReadPattern(const char* name, const std::string& value, std::vector<std::string>& patterns, std::string& error,
                 const TReportTexts& t) {
    // Check answers with the reason a pattern is refused, empty when it is good; the pattern is
    // then stored as text.
    std::string why = TExclusions::Check(value);
    if (!why.empty()) {
        error = FillText(t.NotARegex, std::string(name) + " " + value, why);
        return false;
    }
    patterns.push_back(value);
    return true;
}

bool ReadExclude(const std::string& value, TVirotrapConfig& config, std::string& error, const TReportTexts& t) {
    return ReadPattern("Exclude", value, config.Exclude, error, t);
}

bool ReadExcludeDir(const std::string& value, TVirotrapConfig& config, std::string& error, const TReportTexts& t) {
    return ReadPattern("ExcludeDir", value, config.ExcludeDir, error, t);
}

// size is set only when the value parses, so a key that was not given stays distinct from any
// number.
bool ReadSize(const char* name, const std::string& value, std::optional<uint64_t>& size, std::string& error,
              const TReportTexts& t) {
    uint64_t bytes = 0;
    if (!ParseByteSize(value, bytes)) {
        error = FillText(t.BadSize, name);
        return false;
    }
    size = bytes;
    return true;
}

bool ReadMaxFileSize(const std::string& value, TVirotrapConfig& config, std::string& error, const TReportTexts& t) {
    return ReadSize("MaxFileSize", value, config.MaxFileSize, error, t);
}

bool ReadMaxScanSize(const std::string& value, TVirotrapConfig& config, std::string& error, const TReportTexts& t) {
    return ReadSize("MaxScanSize", value, config.MaxScanSize, error, t);
}

// Carriage returns count as blanks, so lines ending in CRLF read like the rest. The result points
// into s and lives no longer than its text.
std::string_view Trim(std::string_view s) {
    size_t start = s.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    size_t end = s.find_last_not_of(" \t\r");
    return s.substr(start, end - start + 1);
}

bool Absolute(const char* path) { return path && path[0] == '/'; }

// opMissing lets the search go on to the next path; opFailed ends it with an error.
enum TOpen { opRead, opMissing, opFailed };

// The file's text, read through the descriptor that was checked.
TOpen ReadFileText(const std::string& path, std::string& text, std::string& error, const TReportTexts& t) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one; what was opened is tested only afterwards, by
    // fstat.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // ENOTDIR means a part of the path is not a folder, so no file can be there either.
        if (errno == ENOENT || errno == ENOTDIR) return opMissing;
        error = FillText(t.ConfigCannotRead, path, std::strerror(errno));
        return opFailed;
    }
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else if (st.st_size > kLargestFile)
        err = EFBIG;
    if (err) {
        close(fd);
        error = FillText(t.ConfigCannotRead, path, std::strerror(err));
        return opFailed;
    }
    // The owner must be the effective user or root, and others may not write: mode 0644 passes,
    // 0666 is refused.
    if ((st.st_uid != geteuid() && st.st_uid != 0) || (st.st_mode & S_IWOTH)) {
        close(fd);
        error = FillText(t.ConfigNotSafe, path);
        return opFailed;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The message is made before close, which may change errno.
            error = FillText(t.ConfigCannotRead, path, std::strerror(errno));
            close(fd);
            return opFailed;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        // The file may grow after fstat gave its size, so the limit is tested again on what was
        // really read; text passes it by less than one buffer.
        if (text.size() > static_cast<size_t>(kLargestFile)) {
            error = FillText(t.ConfigCannotRead, path, std::strerror(EFBIG));
            close(fd);
            return opFailed;
        }
    }
    close(fd);
    return opRead;
}

}  // namespace

// Each row holds the name, whether it may be given more than once, and its reader. A new key needs
// only a row here: the parser sizes its own bookkeeping from the table.
const std::vector<TConfigKey>& VirotrapConfigKeys() {
    static const std::vector<TConfigKey> keys = {
        {"Daemon", true, ReadDaemon},
        {"Database", true, ReadDatabase},
        {"MaxSessions", false, ReadMaxSessions},
        {"Exclude", true, ReadExclude},
        {"ExcludeDir", true, ReadExcludeDir},
        {"MaxFileSize", false, ReadMaxFileSize},
        {"MaxScanSize", false, ReadMaxScanSize},
    };
    return keys;
}

// Relative or empty variables are passed over, and the password entry is asked only when HOME is
// of no use. With no absolute folder at all the result is empty, a path that ReadVirotrapConfig
// skips.
std::string UserVirotrapConfigPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (Absolute(xdg)) return std::string(xdg) + "/virotrap/virotrap.conf";
    std::string home;
    const char* env = std::getenv("HOME");
    if (Absolute(env)) {
        home = env;
    } else if (passwd* pw = getpwuid(getuid()); pw && Absolute(pw->pw_dir)) {
        home = pw->pw_dir;
    }
    return home.empty() ? "" : home + "/.config/virotrap/virotrap.conf";
}

// Stops at the first bad line. Settings from the lines before it are then already in config, so
// after false its contents should not be used; Path is set only on success.
bool ParseVirotrapConfig(std::string_view text, const std::string& path, TVirotrapConfig& config, std::string& error,
                         const TReportTexts& t) {
    const auto& keys = VirotrapConfigKeys();
    std::vector<bool> seen(keys.size(), false);
    size_t number = 0;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        // On a last line without a newline eol is npos, and substr takes all that is left.
        std::string_view line = Trim(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        ++number;
        // A "#" starts a comment only at the beginning of a line; after a value it is part of that
        // value.
        if (line.empty() || line[0] == '#') continue;
        // For "MaxSessions  8" the gap is at 11: the name is the 11 characters before it, and
        // trimming the rest gives "8". Blanks further on stay in the value.
        size_t gap = line.find_first_of(" \t");
        std::string name(line.substr(0, gap));
        std::string value(gap == std::string_view::npos ? std::string_view() : Trim(line.substr(gap)));
        std::string where = path + ":" + std::to_string(number) + ": ";
        // Names must match exactly, case included.
        auto key = std::find_if(keys.begin(), keys.end(), [&](const TConfigKey& k) { return name == k.Name; });
        if (key == keys.end()) {
            error = where + FillText(t.ConfigUnknownKey, name);
            return false;
        }
        size_t index = static_cast<size_t>(key - keys.begin());
        if (value.empty()) {
            error = where + FillText(t.ConfigNeedsValue, name);
            return false;
        }
        if (seen[index] && !key->Repeatable) {
            error = where + FillText(t.ConfigGivenTwice, name);
            return false;
        }
        seen[index] = true;
        std::string why;
        if (!key->Read(value, config, why, t)) {
            error = where + why;
            return false;
        }
    }
    config.Path = path;
    return true;
}

// The files are never merged: a user file that exists hides the system one, even when it is empty,
// and a bad one is an error rather than a reason to try the next. With neither file the defaults
// stand and the result is true.
bool ReadVirotrapConfig(TVirotrapConfig& config, std::string& error, const TReportTexts& t, const std::string& userPath,
                        const std::string& systemPath) {
    // Settings from an earlier read must not mix with these, as the list readers only append.
    config = TVirotrapConfig();
    for (const std::string& path : {userPath, systemPath}) {
        if (path.empty()) continue;
        std::string text;
        switch (ReadFileText(path, text, error, t)) {
            case opMissing: continue;
            case opFailed: return false;
            case opRead: return ParseVirotrapConfig(text, path, config, error, t);
        }
    }
    return true;
}
