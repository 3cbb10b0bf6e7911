// The report: the scanner's only writer of the terminal. Whole lines in the
// chosen language, the progress line rewritten with CR (at most 10 times a
// second, only on a terminal), and the summary on standard output; errors (a
// run that cannot start, a database that cannot be loaded, the engine's own
// messages) on standard error. Callable from any thread; a caller that writes
// a question and reads its answer holds the report meanwhile.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include "virotrap/TReportTexts.h"

struct TScanCounts {
    uint64_t Checked = 0, Infected = 0, Cured = 0, Deleted = 0, NotChecked = 0, ReadErrors = 0, NotWhole = 0;
};

class TReport {
public:
    explicit TReport(bool russian, int fd = 1, int errorFd = 2);
    const TReportTexts& Texts() const { return texts_; }

    // One line; text is ours (host names in it already went through DisplayText).
    void Line(const std::string& text);
    // One line on standard error, the progress line cleared first (both may
    // be the same terminal).
    void Error(const std::string& text);
    // Text that a key answer will follow on the same line.
    void Partial(const std::string& text);
    // The progress line: throttled, padded over the previous one, kept within the
    // terminal's width so that CR always returns to its start.
    void Progress(std::string_view folder, uint64_t files);
    // Whether Progress would draw now: a look at a clock, no lock.
    bool ProgressDue() const;
    // What the scan is held up by ("waiting for a daemon"): shown at the end of
    // the progress line, redrawn at once, until it is set to "".
    void Waiting(const std::string& text);
    // A passing line (what is being loaded), on a terminal only; the next line
    // or progress text writes over it.
    void Transient(const std::string& text);
    // "Virus (NAME) PATH" and what became of the file.
    void Finding(const std::string& name, const std::string& hostPath, const std::string& outcome);
    std::string FindingStart(const std::string& name, const std::string& hostPath) const;
    void NotChecked(const std::string& hostPath, const std::string& reason);
    // "Not checked whole (LIMIT): PATH": a limit cut the check of the file short.
    void NotWhole(const std::string& hostPath, const std::string& limit);
    void Unreadable(const std::string& hostPath, const std::string& reason);
    // The same lines' texts, for a line written later.
    std::string NotCheckedText(const std::string& hostPath, const std::string& reason) const;
    std::string NotWholeText(const std::string& hostPath, const std::string& limit) const;
    std::string UnreadableText(const std::string& hostPath, const std::string& reason) const;
    // A line of one of the table's printf-style texts with %s arguments (host
    // texts among them go through DisplayText here).
    void Format(const char* text, const std::string& a, const std::string& b = "");
    void Summary(const TScanCounts& counts);
    // The last line when the signatures are more than a week old (published 0:
    // unknown, nothing said).
    void DatabaseAge(int64_t published, int64_t now);

    std::unique_lock<std::recursive_mutex> Hold() { return std::unique_lock<std::recursive_mutex>(lock_); }

private:
    // Columns a passing text may take on the terminal as it is now.
    size_t Room();
    void ClearProgress();
    void DrawProgress();
    void Emit(const std::string& bytes);

    const TReportTexts& texts_;
    int fd_, errorFd_;
    bool progress_;
    size_t shown_ = 0;  // columns of the progress text on screen now
    std::chrono::steady_clock::time_point last_{};
    std::atomic<int64_t> due_{0};  // when the progress line may be drawn next (steady clock, ns)
    std::string folder_;           // the progress line's folder and count
    uint64_t files_ = 0;
    std::mutex waitingLock_;
    std::string waiting_;  // what the scan waits for, at the line's end
    std::recursive_mutex lock_;
};
