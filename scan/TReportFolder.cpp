/*
 * Works from one folder descriptor, which Open sets and the destructor closes; while it is -1,
 * List gives nothing and ReadText fails with ENOENT. Both reach a report through OpenReport, by
 * name relative to that descriptor. List reads just the two ends of a long report, so its cost per
 * file stays bounded, and decodes them to find header and outcome. ReadText hands over the bytes
 * undecoded.
 */
#include "scan/TReportFolder.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include "platform/dos/CommandTail.h"
#include "platform/dos/SafeFolder.h"
#include "scan/TReportFile.h"
#include "scan/ReportText.h"

namespace {
constexpr size_t kHeadBytes = 16 * 1024;  // holds the header line
constexpr size_t kTailBytes = 8 * 1024;   // holds the outcome lines

std::string Why(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// n bytes from offset, fewer at the end of the file; false on a read error.
bool ReadAt(int fd, size_t offset, size_t n, std::string& out) {
    out.resize(n);
    // pread may deliver less than asked, so the loop goes on from what it has got. A signal's
    // interruption is retried, and a file that has shrunk since its size was taken ends the loop
    // early with a shorter out.
    size_t got = 0;
    while (got < n) {
        ssize_t r = pread(fd, out.data() + got, n - got, off_t(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        got += size_t(r);
    }
    out.resize(got);
    return true;
}

// "2026-12-23_231216-2.txt" -> "2026-12-23 23:12:16".
std::string StartedOf(const std::string& name) {
    // The date and time take 10 + 1 + 6 = 17 characters; on a shorter name substr could throw, so
    // it is returned as it stands. A suffix such as "-2" is ignored.
    if (name.size() < 17) return name;
    return name.substr(0, 10) + " " + name.substr(11, 2) + ":" + name.substr(13, 2) + ":" + name.substr(15, 2);
}
}  // namespace

TReportFolder::~TReportFolder() {
    if (fd_ >= 0) close(fd_);
}

bool TReportFolder::Open(const std::string& path, std::string& reason) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (path.empty()) return true;
    // The writer's walk, making and changing nothing: only the user's own
    // folder is read, as only that one is written, and it is reached as the
    // writer reaches it.
    fd_ = OpenOwnFolder(path, TFolderUse::Read);
    if (fd_ >= 0) return true;
    // Kept at once, because the stat below may overwrite errno. That stat only chooses the wording
    // of the reason.
    int error = errno;
    if (error == ENOENT) return true;
    struct stat st;
    if (error == EACCES && stat(path.c_str(), &st) == 0 && st.st_uid != geteuid())
        reason = path + ": not the user's own folder";
    else
        reason = Why(path, error);
    return false;
}

int TReportFolder::OpenReport(const std::string& name, size_t& size) const {
    // O_NONBLOCK keeps a FIFO with a report's name from blocking the open until a writer comes;
    // O_NOFOLLOW refuses a symbolic link as the file itself.
    int fd = openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        // Set after close, which may change errno: ReadText builds its reason from it.
        errno = EINVAL;
        return -1;
    }
    size = size_t(st.st_size);
    return fd;
}

std::vector<TReportSummary> TReportFolder::List() const {
    std::vector<TReportSummary> list;
    if (fd_ < 0) return list;
    std::vector<std::string> names = TReportFile::Names(fd_);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        size_t size = 0;
        int fd = OpenReport(*it, size);
        if (fd < 0) continue;  // gone, or no regular file
        TReportSummary r;
        r.Name = *it;
        r.Started = StartedOf(r.Name);
        std::string head, tail;
        // Up to 24,576 bytes one read serves both ends. At 24,577 the head is bytes 0 to 16,383
        // and the tail starts at 16,385, so the two never overlap.
        bool whole = size <= kHeadBytes + kTailBytes;
        if (ReadAt(fd, 0, whole ? size : kHeadBytes, head) &&
            (whole || ReadAt(fd, size - kTailBytes, kTailBytes, tail))) {
            std::string text = DecodeReport(head);
            std::vector<std::string_view> lines = ReportLines(text);
            // The header follows the run's first line end.
            if (lines.size() > 1 && lines[0].empty()) r.Header = lines[1];
            // Header is already a copy of its own here; the views in lines point into text and
            // must be taken anew once text is replaced.
            if (!whole) {
                // The tail's first line is only part of one.
                text = DecodeReport(tail);
                lines = ReportLines(text);
                if (!lines.empty()) lines.erase(lines.begin());
            }
            r.Outcome = FindEnding(lines).Outcome;
        }
        close(fd);
        // A report whose bytes could not be read is still listed, with an empty header and the
        // outcome Unknown.
        list.push_back(std::move(r));
    }
    return list;
}

bool TReportFolder::ReadText(const std::string& name, std::string& text, std::string& reason) const {
    size_t size = 0;
    int fd = fd_ >= 0 ? OpenReport(name, size) : -1;
    if (fd < 0) {
        reason = Why(name, fd_ >= 0 ? errno : ENOENT);
        return false;
    }
    bool ok;
    if (size <= kMaxText) {
        ok = ReadAt(fd, 0, size, text);
    } else {
        // Whole lines of the start and of the end.
        std::string tail;
        ok = ReadAt(fd, 0, kMaxText / 2, text) && ReadAt(fd, size - kMaxText / 2, kMaxText / 2, tail);
        if (ok) {
            // The cut falls after the last line feed: "ab\ncd" becomes "ab\n". A half without a
            // line feed is dropped whole, as is the tail's below.
            text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
            size_t cut = tail.find('\n');
            tail.erase(0, cut == std::string::npos ? tail.size() : cut + 1);
            // Counted after both cuts, so the broken lines are included: 20 MiB with 100 and 50
            // bytes cut off gives 4,194,304 + 150 = 4,194,454.
            text += "[... " + std::to_string(size - text.size() - tail.size()) +
                    " bytes of this report are not shown ...]\n";
            text += tail;
        }
    }
    // close may change errno, so the read's error is taken first; it means something only when ok
    // is false.
    int error = errno;
    close(fd);
    if (!ok) reason = Why(name, error);
    return ok;
}

std::string ReportTarget(std::string_view header, std::string_view programPath) {
    std::vector<std::string> words = SplitCommandTail(std::string(CommandLineOf(header, programPath)));
    return words.empty() ? std::string() : words.front();
}
