#include "scan/ReportFile.h"
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {
constexpr size_t kNameStem = 17;  // YYYY-MM-DD_HHMMSS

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

TReportFile::~TReportFile() { Stop(); }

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
    Stop();
    int dirFd = OpenPrivateFolder(folder);
    if (dirFd < 0) return false;
    std::string stem = NameFor(start);
    int fd = -1;
    for (int k = 1; k < 100 && fd < 0; ++k) {
        std::string name = stem + (k == 1 ? "" : "-" + std::to_string(k)) + ".txt";
        fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) path_ = folder + "/" + name;
        else if (errno != EEXIST) break;
    }
    if (fd >= 0) {
        writer_ = std::make_unique<TReportWriter>(fd);
        tail_.clear();
        tailSent_ = false;
        Prune(dirFd);
    }
    close(dirFd);
    return fd >= 0;
}

void TReportFile::Prune(int dirFd) {
    int listFd = dup(dirFd);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) close(listFd);
        return;
    }
    std::vector<std::pair<std::pair<std::string, long>, std::string>> reports;
    while (dirent* e = readdir(dir)) {
        std::pair<std::string, long> key;
        if (ReportKey(e->d_name, key)) reports.emplace_back(key, e->d_name);
    }
    closedir(dir);
    if (reports.size() <= size_t(kKept)) return;
    std::sort(reports.begin(), reports.end());
    for (size_t i = 0; i + size_t(kKept) < reports.size(); ++i) unlinkat(dirFd, reports[i].second.c_str(), 0);
}

void TReportFile::AppendRow(const uint16_t* cells, int width) {
    if (!writer_ || width < 0) return;
    size_t need = size_t(width) + 1;
    if (need > TReportWriter::kSlotCells) return;  // wider than any terminal
    if (used_ + need > TReportWriter::kSlotCells && !Flush()) return;
    if (!block_ && !(block_ = writer_->Buffer())) {
        Stop();
        return;
    }
    block_[used_] = uint16_t(width);
    std::memcpy(block_ + used_ + 1, cells, sizeof(uint16_t) * size_t(width));
    used_ += need;
}

bool TReportFile::Flush() {
    if (!writer_) return false;
    if (writer_->Failed()) {
        Stop();
        return false;
    }
    if (!block_) return true;
    writer_->Post(used_, TReportWriter::kFinal);
    block_ = nullptr;
    used_ = 0;
    tailSent_ = false;
    return true;
}

void TReportFile::WriteTail(const uint16_t* cells, int width, int stride, int rows) {
    if (!writer_ || width < 0 || !Flush()) return;
    // The rows that fit one buffer: the tail is sent again at the next tick anyway.
    rows = std::clamp(rows, 0, int(TReportWriter::kSlotCells / (size_t(width) + 1)));
    size_t n = size_t(rows) * (size_t(width) + 1);
    // An unchanged window after no new final rows: nothing to write.
    bool same = tailSent_ && tail_.size() == n;
    for (int r = 0; same && r < rows; ++r)
        same = tail_[size_t(r) * (size_t(width) + 1)] == width &&
               std::memcmp(&tail_[size_t(r) * (size_t(width) + 1) + 1], cells + size_t(r) * size_t(stride),
                           sizeof(uint16_t) * size_t(width)) == 0;
    if (same) return;
    uint16_t* block = writer_->Buffer();
    if (!block) {
        Stop();
        return;
    }
    for (int r = 0; r < rows; ++r) {
        uint16_t* row = block + size_t(r) * (size_t(width) + 1);
        row[0] = uint16_t(width);
        std::memcpy(row + 1, cells + size_t(r) * size_t(stride), sizeof(uint16_t) * size_t(width));
    }
    tail_.assign(block, block + n);
    writer_->Post(n, TReportWriter::kTail);
    tailSent_ = true;
}

void TReportFile::Close(const uint16_t* cells, int width, int stride, int rows) {
    if (!writer_) return;
    // The window's rows are final now; the file ends after them.
    for (int r = 0; r < rows; ++r) AppendRow(cells + size_t(r) * size_t(stride), width);
    Flush();
    Stop();
}

void TReportFile::Stop() {
    if (writer_) writer_->Finish();
    writer_.reset();
    block_ = nullptr;
    used_ = 0;
    tail_.clear();
    tailSent_ = false;
}
