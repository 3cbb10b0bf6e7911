#include "scan/ReportFile.h"
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include "platform/screen/CodePage866.h"

namespace {
constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kNameStem = 17;  // YYYY-MM-DD_HHMMSS

struct TUtf8 {
    char Bytes[4];
    uint8_t Len;
};

// Each code page 866 byte as UTF-8, looked up once per cell.
const TUtf8* Utf8Table() {
    static const auto table = [] {
        static TUtf8 t[256];
        for (int c = 0; c < 256; ++c) t[c].Len = uint8_t(EncodeUtf8(Cp866ToUnicode(uint8_t(c)), t[c].Bytes));
        return t;
    }();
    return table;
}

bool Blank(uint16_t cell) {
    uint8_t c = uint8_t(cell);
    return c == ' ' || c == 0;
}

// Makes each missing folder of path, mode 0700; the last one must be a folder
// owned by this user, and is made private if it is not. Its descriptor, or -1.
int OpenPrivateFolder(const std::string& path) {
    if (path.empty() || path[0] != '/') return -1;
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return -1;
        if (slash == std::string::npos) break;
    }
    // A link to the folder is followed only when this user made it.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || (S_ISLNK(st.st_mode) && st.st_uid != geteuid())) return -1;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || ((st.st_mode & 077) && fchmod(fd, 0700) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

// A report's name: the stem, an optional "-N" and ".txt". Its order key, or false.
bool ReportKey(const char* name, std::pair<std::string, long>& key) {
    static const char kShape[] = "dddd-dd-dd_dddddd";
    size_t n = std::strlen(name);
    if (n < kNameStem + 4 || std::strcmp(name + n - 4, ".txt") != 0) return false;
    for (size_t i = 0; i < kNameStem; ++i)
        if (kShape[i] == 'd' ? (name[i] < '0' || name[i] > '9') : name[i] != kShape[i]) return false;
    long suffix = 0;
    if (n > kNameStem + 4) {
        if (name[kNameStem] != '-' || n > kNameStem + 4 + 6) return false;
        for (size_t i = kNameStem + 1; i < n - 4; ++i) {
            if (name[i] < '0' || name[i] > '9') return false;
            suffix = suffix * 10 + (name[i] - '0');
        }
        if (n == kNameStem + 5) return false;  // "-" alone
    }
    key = {std::string(name, kNameStem), suffix};
    return true;
}
}  // namespace

TReportFile::TReportFile() = default;

TReportFile::~TReportFile() {
    if (fd_ >= 0) close(fd_);
}

std::string TReportFile::DefaultFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative value is not to be used.
    if (state && state[0] == '/') return std::string(state) + "/vtshell/reports";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
        home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        home = pw->pw_dir;
    }
    if (home.empty()) return std::string();
    return home + "/.local/state/vtshell/reports";
}

std::string TReportFile::NameFor(std::time_t start) {
    std::tm t{};
    localtime_r(&start, &t);
    char name[32];
    std::strftime(name, sizeof name, "%Y-%m-%d_%H%M%S", &t);
    return name;
}

bool TReportFile::Open(const std::string& folder, std::time_t start) {
    if (fd_ >= 0) Fail();
    int dirFd = OpenPrivateFolder(folder);
    if (dirFd < 0) return false;
    std::string stem = NameFor(start);
    for (int k = 1; k < 100 && fd_ < 0; ++k) {
        std::string name = stem + (k == 1 ? "" : "-" + std::to_string(k)) + ".txt";
        fd_ = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            path_ = folder + "/" + name;
        else if (errno != EEXIST)
            break;
    }
    if (fd_ >= 0) {
        if (!buffer_) buffer_.reset(new char[kBufferSize]);
        used_ = 0;
        final_ = fileEnd_ = 0;
        tail_.clear();
        Prune(dirFd);
    }
    close(dirFd);
    return fd_ >= 0;
}

std::vector<std::string> TReportFile::Names(int dirFd) {
    std::vector<std::pair<std::pair<std::string, long>, std::string>> reports;
    int listFd = dup(dirFd);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) close(listFd);
        return {};
    }
    rewinddir(dir);  // the copy shares its position with dirFd
    while (dirent* e = readdir(dir)) {
        std::pair<std::string, long> key;
        if (ReportKey(e->d_name, key)) reports.emplace_back(key, e->d_name);
    }
    closedir(dir);
    std::sort(reports.begin(), reports.end());
    std::vector<std::string> names;
    names.reserve(reports.size());
    for (auto& r : reports) names.push_back(std::move(r.second));
    return names;
}

void TReportFile::Prune(int dirFd) {
    std::vector<std::string> reports = Names(dirFd);
    for (size_t i = 0; i + size_t(kKept) < reports.size(); ++i) unlinkat(dirFd, reports[i].c_str(), 0);
}

char* TReportFile::Convert(const uint16_t* cells, int width, char* out) {
    // Every row of a long report passes here, so four cells are looked at a step
    // (in a 64-bit word) where the byte order allows: the trailing blanks are
    // skipped, and printable ASCII, its own UTF-8, is copied without the table.
    const TUtf8* table = Utf8Table();
    int n = width, i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kLow = 0x00FF00FF00FF00FFull, kHigh = 0xFF00FF00FF00FF00ull;
        constexpr uint64_t kNotBlank = 0x00DF00DF00DF00DFull, kTop = 0x8000800080008000ull;
        constexpr uint64_t kSpaces = 0x0020002000200020ull, kPastTilde = 0x0081008100810081ull;
        auto load = [](const uint16_t* p) {
            uint64_t w;
            std::memcpy(&w, p, sizeof w);
            return w;
        };
        while (n >= 4 && (load(cells + n - 4) & kNotBlank) == 0) n -= 4;
        while (n > 0 && Blank(cells[n - 1])) --n;
        for (; i + 4 <= n; i += 4) {
            uint64_t low = load(cells + i) & kLow;
            // Each of the four bytes from 0x20 to 0x7E.
            if ((((low | kTop) - kSpaces) & kTop) != kTop || ((low + kPastTilde) & kHigh) != 0) break;
            uint64_t pairs = low | (low >> 8);
            uint32_t bytes = uint32_t(pairs & 0xFFFF) | uint32_t((pairs >> 16) & 0xFFFF0000u);
            std::memcpy(out, &bytes, 4);
            out += 4;
        }
    } else {
        while (n > 0 && Blank(cells[n - 1])) --n;
    }
    for (; i < n; ++i) {
        const TUtf8& u = table[uint8_t(cells[i])];
        std::memcpy(out, u.Bytes, 4);
        out += u.Len;
    }
    *out++ = '\n';
    return out;
}

void TReportFile::AppendRow(const uint16_t* cells, int width) {
    if (fd_ < 0 || width < 0) return;
    size_t most = size_t(width) * 4 + 1;
    if (used_ + most > kBufferSize && !Flush()) return;
    if (most > kBufferSize) return;  // wider than any terminal
    used_ = size_t(Convert(cells, width, buffer_.get() + used_) - buffer_.get());
}

bool TReportFile::WriteAt(const char* p, size_t n, off_t at) {
    while (n > 0) {
        ssize_t w = pwrite(fd_, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            Fail();
            return false;
        }
        p += w;
        n -= size_t(w);
        at += w;
    }
    return true;
}

// The buffered final rows go to the file, over the old tail. They are the rows
// that tail began with, so what may be left of it after them is the rows that
// followed, still in the window; the next tail replaces it. (Cutting it off
// here would cost a truncation per buffer in a long report.)
bool TReportFile::Flush() {
    if (fd_ < 0) return false;
    if (used_ == 0) return true;
    if (!WriteAt(buffer_.get(), used_, final_)) return false;
    final_ += off_t(used_);
    used_ = 0;
    fileEnd_ = std::max(fileEnd_, final_);
    tail_.clear();
    return true;
}

void TReportFile::WriteTail(const uint16_t* cells, int width, int stride, int rows) {
    if (fd_ < 0 || width < 0) return;
    bool flushed = used_ > 0;
    if (!Flush()) return;
    scratch_.resize(size_t(std::max(rows, 0)) * (size_t(width) * 4 + 1));
    char* end = scratch_.data();
    for (int r = 0; r < rows; ++r) end = Convert(cells + size_t(r) * size_t(stride), width, end);
    scratch_.resize(size_t(end - scratch_.data()));
    if (!flushed && scratch_ == tail_) return;
    if (!WriteAt(scratch_.data(), scratch_.size(), final_)) return;
    off_t size = final_ + off_t(scratch_.size());
    if (fileEnd_ > size && ftruncate(fd_, size) != 0) {
        Fail();
        return;
    }
    fileEnd_ = size;
    tail_.swap(scratch_);
}

void TReportFile::Close(const uint16_t* cells, int width, int stride, int rows) {
    if (fd_ < 0) return;
    WriteTail(cells, width, stride, rows);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    tail_.clear();
}

void TReportFile::Fail() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    used_ = 0;
    tail_.clear();
}
