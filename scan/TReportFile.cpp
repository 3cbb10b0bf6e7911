#include "scan/TReportFile.h"
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include "platform/base/XdgFolder.h"
#include "platform/dos/SafeFolder.h"
#include "platform/base/Utf8.h"
#include "platform/screen/CodePage866.h"

namespace {
constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kNameStem = 17;  // YYYY-MM-DD_HHMMSS
// Room kept at the end of a full file for the line that says so and the outcome.
constexpr uint64_t kReserve = 1024;
// A line longer than this (no terminal shows one) is written out in pieces as it
// grows, so that memory stays bounded whatever the scanner writes.
constexpr size_t kMaxLine = 256 * 1024;

// The first CR or LF in a run of printable ASCII, CR and LF (every line of a
// long report passes here): eight bytes a step, a byte below 0x20 found by the
// borrow it makes when 0x20 is taken from it (no byte here is 0x80 or above).
const uint8_t* LineEnd(const uint8_t* p, const uint8_t* end) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if ((w - kOnes * 0x20) & kHigh) break;
        p += 8;
    }
    while (p < end && *p >= 0x20) ++p;
    return p;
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

std::string LimitText(uint64_t bytes) {
    return bytes % 1'000'000 == 0 ? std::to_string(bytes / 1'000'000) + " MB" : std::to_string(bytes) + " bytes";
}
}  // namespace

TReportFile::TReportFile() = default;

TReportFile::~TReportFile() { Fail(); }

bool TReportFile::IsReportName(const char* name) {
    std::pair<std::string, long> key;
    return ReportKey(name, key);
}

std::string TReportFile::DefaultFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state", "vtshell/reports"); }

std::string TReportFile::NameFor(std::time_t start) {
    std::tm t{};
    localtime_r(&start, &t);
    char name[32];
    std::strftime(name, sizeof name, "%Y-%m-%d_%H%M%S", &t);
    return name;
}

bool TReportFile::Open(const std::string& folder, std::time_t start) {
    Fail();
    dirFd_ = OpenOwnFolder(folder);
    if (dirFd_ < 0) return false;
    std::string stem = NameFor(start);
    for (int k = 1; k < 100 && fd_ < 0; ++k) {
        std::string name = stem + (k == 1 ? "" : "-" + std::to_string(k)) + ".txt";
        fd_ = openat(dirFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            name_ = name;
            path_ = folder + "/" + name;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        Fail();
        return false;
    }
    if (!buffer_) buffer_.reset(new char[kBufferSize]);
    used_ = 0;
    final_ = fileEnd_ = 0;
    line_.clear();
    at_ = 0;
    rewritten_ = full_ = scannersLine_ = false;
    tail_.clear();
    ListOthers();
    Prune();
    return true;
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

// The folder's other reports that are files, with their sizes, oldest first.
void TReportFile::ListOthers() {
    others_.clear();
    othersBytes_ = 0;
    for (std::string& name : Names(dirFd_)) {
        struct stat st;
        if (name == name_ || fstatat(dirFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        othersBytes_ += uint64_t(st.st_size);
        others_.push_back(TOther{std::move(name), uint64_t(st.st_size)});
    }
}

void TReportFile::Prune() {
    size_t gone = 0;
    while (gone < others_.size() &&
           (others_.size() - gone + 1 > size_t(kKept) || othersBytes_ + uint64_t(fileEnd_) > FolderLimit)) {
        unlinkat(dirFd_, others_[gone].Name.c_str(), 0);
        othersBytes_ -= others_[gone].Bytes;
        ++gone;
    }
    others_.erase(others_.begin(), others_.begin() + std::ptrdiff_t(gone));
}

void TReportFile::Text(const uint8_t* s, size_t n) {
    if (fd_ < 0 || full_) return;
    const uint8_t* end = s + n;
    while (s < end) {
        const uint8_t* p = LineEnd(s, end);
        if (p > s) {
            // The common case, a whole line at once: straight to the file.
            if (line_.empty()) {
                const uint8_t* q = p;
                if (q < end && *q == '\r') ++q;
                if (q < end && *q == '\n') {
                    Emit(reinterpret_cast<const char*>(s), size_t(p - s), false);
                    if (full_) return;
                    s = q + 1;
                    continue;
                }
            }
            Put(reinterpret_cast<const char*>(s), size_t(p - s));
            s = p;
            continue;
        }
        if (*s == '\r')
            at_ = 0;
        else
            EndLine(false);
        if (full_) return;
        ++s;
    }
}

void TReportFile::Char(char32_t ch) {
    if (fd_ < 0 || full_) return;
    if (ch == '\r') {
        at_ = 0;
    } else if (ch == '\n') {
        EndLine(false);
    } else if (ch == 0x08) {
        Back();
    } else if (ch == 0x07 || ch == 0) {
        // a bell or nothing: no text
    } else {
        char u[4];
        if (ch < 0x20 && ch != '\t') ch = Cp866ToUnicode(uint8_t(ch));
        if (ch == 0x7F) ch = Cp866ToUnicode(0x7F);
        Put(u, size_t(EncodeUtf8(ch, u)));
    }
}

void TReportFile::Own(std::string_view text) {
    if (fd_ < 0) return;
    bool scanners = scannersLine_;
    for (char c : text) {
        char u[4];
        Put(u, size_t(EncodeUtf8(uint8_t(c) < 0x80 ? char32_t(uint8_t(c)) : Cp866ToUnicode(uint8_t(c)), u)));
    }
    scannersLine_ = scanners;
}

void TReportFile::OwnLineEnd() {
    if (fd_ < 0) return;
    at_ = 0;
    // Ending a line the scanner began: it is the scanner's, within the limit.
    EndLine(!scannersLine_);
}

// Writes the characters p holds over those at the cursor, one for one, and
// past the line's end appends them, as a terminal does.
void TReportFile::Put(const char* p, size_t n) {
    scannersLine_ = true;
    if (at_ == line_.size()) {
        line_.append(p, n);
        at_ += n;
    } else {
        rewritten_ = true;
        for (size_t i = 0; i < n;) {
            size_t len = std::min(Utf8Length(uint8_t(p[i])), n - i);
            size_t old = at_ < line_.size() ? std::min(Utf8Length(uint8_t(line_[at_])), line_.size() - at_) : 0;
            line_.replace(at_, old, p + i, len);
            at_ += len;
            i += len;
        }
    }
    if (line_.size() >= kMaxLine && at_ == line_.size()) {
        // No terminal shows such a line: its beginning goes out as it is.
        if (!full_) {
            uint64_t room = FileLimit > kReserve ? FileLimit - kReserve : 0;
            if (uint64_t(final_) + used_ + line_.size() + 1 > room)
                Emit(nullptr, 0, false);  // says the rest is not kept
            else
                Append(line_.data(), line_.size());
        }
        line_.clear();
        at_ = 0;
    }
}

void TReportFile::Back() {
    if (at_ == 0) return;
    --at_;
    while (at_ > 0 && IsUtf8Continuation(uint8_t(line_[at_]))) --at_;
}

void TReportFile::EndLine(bool own) {
    size_t n = line_.size();
    // A rewritten line is what a terminal shows: the blanks that cleared a
    // longer text before it are not the scanner's words.
    if (rewritten_)
        while (n > 0 && line_[n - 1] == ' ') --n;
    Emit(line_.data(), n, own);
    line_.clear();
    at_ = 0;
    rewritten_ = scannersLine_ = false;
}

void TReportFile::Emit(const char* p, size_t n, bool own) {
    if (fd_ < 0) return;
    if (!own) {
        if (full_) return;
        uint64_t room = FileLimit > kReserve ? FileLimit - kReserve : 0;
        if (p == nullptr || uint64_t(final_) + used_ + n + 1 > room) {
            full_ = true;
            std::string note = "The rest of this report was not kept: a report file holds at most " +
                               LimitText(FileLimit) + ".\n";
            Append(note.data(), note.size());
            return;
        }
    }
    if (used_ + n + 1 <= kBufferSize) {
        std::memcpy(buffer_.get() + used_, p, n);
        buffer_[used_ + n] = '\n';
        used_ += n + 1;
        return;
    }
    Append(p, n);
    Append("\n", 1);
}

void TReportFile::Append(const char* p, size_t n) {
    if (fd_ < 0) return;
    if (used_ + n > kBufferSize && !Flush()) return;
    if (n > kBufferSize) {
        if (WriteAt(p, n, final_)) final_ += off_t(n);
        fileEnd_ = std::max(fileEnd_, final_);
        tail_.clear();
        return;
    }
    std::memcpy(buffer_.get() + used_, p, n);
    used_ += n;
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

// The buffered final lines go to the file, over the old tail. What may be left
// of that tail after them is replaced by the next one (cutting it off here would
// cost a truncation per buffer in a long report).
bool TReportFile::Flush() {
    if (fd_ < 0) return false;
    if (used_ == 0) return true;
    if (!WriteAt(buffer_.get(), used_, final_)) return false;
    final_ += off_t(used_);
    used_ = 0;
    fileEnd_ = std::max(fileEnd_, final_);
    tail_.clear();
    if (othersBytes_ + uint64_t(fileEnd_) > FolderLimit) Prune();
    return true;
}

void TReportFile::WriteTail() {
    std::string tail;
    if (!full_ && !line_.empty()) {
        size_t n = line_.size();
        if (rewritten_)
            while (n > 0 && line_[n - 1] == ' ') --n;
        uint64_t room = FileLimit > kReserve ? FileLimit - kReserve : 0;
        if (uint64_t(final_) + n + 1 <= room) tail.assign(line_, 0, n).push_back('\n');
    }
    off_t size = final_ + off_t(tail.size());
    if (tail == tail_ && fileEnd_ == size) return;
    if (!tail.empty() && !WriteAt(tail.data(), tail.size(), final_)) return;
    if (fileEnd_ > size && ftruncate(fd_, size) != 0) {
        Fail();
        return;
    }
    fileEnd_ = size;
    tail_.swap(tail);
}

void TReportFile::Sync() {
    if (fd_ < 0 || !Flush()) return;
    WriteTail();
}

void TReportFile::Close() {
    if (fd_ < 0) return;
    if (!line_.empty()) EndLine(false);
    line_.clear();
    at_ = 0;
    Sync();
    Fail();
}

void TReportFile::Fail() {
    if (fd_ >= 0) close(fd_);
    if (dirFd_ >= 0) close(dirFd_);
    fd_ = dirFd_ = -1;
    used_ = 0;
    tail_.clear();
    others_.clear();
}
