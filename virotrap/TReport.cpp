/*
 * Writes the report's lines and, when the output is a terminal, keeps one progress line redrawn in
 * place at the bottom. The two share a cursor row, so shown_ records how many columns the progress
 * line covers, and each line writer blanks them before its own text. A lock held from the blanking
 * to the write keeps other threads' output from landing in between. Progress and Waiting only try
 * that lock and give up when it is busy, so a scanning thread is not held up for the sake of a
 * redraw.
 */
#include "platform/screen/FdWrite.h"
#include "virotrap/TReport.h"
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include "virotrap/HostText.h"

namespace {
// Falls back from the terminal to COLUMNS and then to 80: COLUMNS=132 gives 132, while 0, a word
// or 10000 gives 80.
size_t TerminalWidth(int fd) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    if (const char* c = std::getenv("COLUMNS")) {
        long n = std::strtol(c, nullptr, 10);
        if (n > 0 && n < 10000) return size_t(n);
    }
    return 80;
}

// Pads to eight columns so the summary's numbers line up on the right: 42 gets six blanks before
// it, and a longer number is kept whole.
std::string Count(uint64_t n) {
    std::string s = std::to_string(n);
    return s.size() < 8 ? std::string(8 - s.size(), ' ') + s : s;
}
}  // namespace

TReport::TReport(bool russian, int fd, int errorFd)
    : texts_(ReportTexts(russian)), fd_(fd), errorFd_(errorFd), progress_(isatty(fd)) {}

// A terminal that is gone fails the write: the scan goes on without it.
void TReport::Emit(const std::string& bytes) { WriteAll(fd_, bytes.data(), bytes.size()); }

// The terminal's width is asked each time: it may be resized during the scan
// (the front end resizes it with its text window). What was shown beyond the new
// width is gone with the columns that held it.
size_t TReport::Room() {
    size_t width = TerminalWidth(fd_);
    // The last column stays free (80 gives 79): a full row may wrap, and "\r" would then return to
    // the start of the wrong row.
    size_t room = width > 1 ? width - 1 : 1;
    shown_ = std::min(shown_, room);
    return room;
}

void TReport::ClearProgress() {
    if (shown_ == 0) return;
    Room();  // no blanks beyond the terminal's present width
    Emit("\r" + std::string(shown_, ' ') + "\r");
    shown_ = 0;
}

void TReport::Line(const std::string& text) {
    auto hold = Hold();
    ClearProgress();
    Emit(text + "\n");
}

void TReport::Error(const std::string& text) {
    auto hold = Hold();
    ClearProgress();
    std::string line = text + "\n";
    // The progress line was cleared on fd_ although this goes to errorFd_, as both may be the same
    // terminal.
    WriteAll(errorFd_, line.data(), line.size());
}

void TReport::Partial(const std::string& text) {
    auto hold = Hold();
    ClearProgress();
    // Without a newline and not counted in shown_, this text is drawn over by the next progress
    // line unless the caller holds the report until the row is ended.
    Emit(text);
}

void TReport::Progress(std::string_view folder, uint64_t files) {
    if (!progress_) return;
    auto now = std::chrono::steady_clock::now();
    auto hold = std::unique_lock<std::recursive_mutex>(lock_, std::try_to_lock);
    // Busy (a line or a question is being written): this update is not needed.
    if (!hold.owns_lock() || now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    // An atomic copy of the next drawing time, so that ProgressDue needs no lock. It is only a
    // hint: Progress decides again from last_ under the lock, and an update dropped as busy leaves
    // it due.
    due_.store((now + std::chrono::milliseconds(100)).time_since_epoch().count(), std::memory_order_relaxed);
    folder_ = folder;
    files_ = files;
    DrawProgress();
}

bool TReport::ProgressDue() const {
    return progress_ &&
           std::chrono::steady_clock::now().time_since_epoch().count() >= due_.load(std::memory_order_relaxed);
}

void TReport::Waiting(const std::string& text) {
    if (!progress_) return;
    {
        // A lock of its own lets the text be stored while the report is held; the next drawing
        // then shows it. An empty text ends the wait.
        std::lock_guard<std::mutex> set(waitingLock_);
        waiting_ = text;
    }
    // Never waits for the report: a question may hold it for long.
    auto hold = std::unique_lock<std::recursive_mutex>(lock_, std::try_to_lock);
    if (hold.owns_lock()) DrawProgress();
}

void TReport::DrawProgress() {
    std::string waiting;
    {
        // Copied out so that waitingLock_ is not held during a slow terminal write.
        std::lock_guard<std::mutex> get(waitingLock_);
        waiting = waiting_;
    }
    // Before the first folder (the daemons are asked who they are) only the wait shows.
    if (folder_.empty()) return waiting.empty() ? ClearProgress() : Transient(waiting);
    // The folder's end is what changes: a long one keeps its last characters.
    std::string shownFolder = DisplayText(folder_), count = "  " + std::to_string(files_);
    if (!waiting.empty()) count += "  " + waiting;
    size_t room = Room();
    // The folder gives way first: with room 79, fixed 30 and a folder of 60 columns, "..." and its
    // last 46 are kept. When not even one column would be left for it, the whole line is cut at
    // its end below.
    size_t fixed = Columns(texts_.Scanning) + Columns(count), folderColumns = Columns(shownFolder);
    if (fixed + folderColumns > room && room > fixed + 3)
        shownFolder = "..." + LastColumns(shownFolder, room - fixed - 3);
    std::string text = texts_.Scanning + shownFolder + count;
    if (Columns(text) > room) text = FirstColumns(text, room);
    size_t columns = Columns(text);
    std::string line = "\r" + text;
    // Blanks cover the rest of a longer earlier line: 50 columns over 70 add 20.
    if (columns < shown_) line += std::string(shown_ - columns, ' ');
    Emit(line);
    shown_ = std::max(columns, shown_);
}

void TReport::Transient(const std::string& text) {
    if (!progress_) return;
    auto hold = Hold();
    // Room runs before the comparison below because it may lower shown_ after the terminal was
    // narrowed.
    std::string line = FirstColumns(text, Room());
    size_t columns = Columns(line);
    std::string out = "\r" + line;
    if (columns < shown_) out += std::string(shown_ - columns, ' ');
    Emit(out);
    shown_ = std::max(columns, shown_);
}

std::string TReport::FindingStart(const std::string& name, const std::string& hostPath) const {
    return texts_.Virus + DisplayText(name) + ") " + DisplayText(hostPath);
}

void TReport::Finding(const std::string& name, const std::string& hostPath, const std::string& outcome) {
    Line(FindingStart(name, hostPath) + outcome);
}

std::string TReport::NotCheckedText(const std::string& hostPath, const std::string& reason) const {
    return texts_.NotChecked + DisplayText(reason) + ") " + DisplayText(hostPath);
}

std::string TReport::NotWholeText(const std::string& hostPath, const std::string& limit) const {
    return texts_.NotWhole + DisplayText(limit) + "): " + DisplayText(hostPath);
}

std::string TReport::UnreadableText(const std::string& hostPath, const std::string& reason) const {
    return texts_.Unreadable + DisplayText(hostPath) + ": " + reason;
}

void TReport::NotChecked(const std::string& hostPath, const std::string& reason) {
    Line(NotCheckedText(hostPath, reason));
}

void TReport::NotWhole(const std::string& hostPath, const std::string& limit) { Line(NotWholeText(hostPath, limit)); }

void TReport::Unreadable(const std::string& hostPath, const std::string& reason) {
    Line(UnreadableText(hostPath, reason));
}

void TReport::Format(const char* text, const std::string& a, const std::string& b) {
    Line(FillText(text, DisplayText(a), DisplayText(b)));
}

void TReport::Summary(const TScanCounts& c) {
    // Held across all the lines so that no other thread's line splits the summary; each Line takes
    // the hold again, which the recursive lock allows.
    auto hold = Hold();
    Line("");
    Line(texts_.FilesChecked + Count(c.Checked));
    Line(texts_.FilesInfected + Count(c.Infected));
    Line(texts_.FilesCured + Count(c.Cured));
    Line(texts_.FilesDeleted + Count(c.Deleted));
    if (c.NotChecked) Line(texts_.FilesNotChecked + Count(c.NotChecked));
    if (c.NotWhole) Line(texts_.FilesNotWhole + Count(c.NotWhole));
    if (c.ReadErrors) Line(texts_.ReadErrors + Count(c.ReadErrors));
}

void TReport::DatabaseAge(int64_t published, int64_t now) {
    // An unknown time (0 or less) or one in the future prints nothing, and neither does an age of
    // exactly 7 days; one second more prints 7, as the division drops the part day.
    if (published <= 0 || now - published <= 7 * 86400) return;
    Line(FillText(texts_.DatabaseOld, CountOf(texts_.Days, uint64_t(now - published) / 86400)));
}
