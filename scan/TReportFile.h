// One run's report as a UTF-8 text file, written as the run goes. It holds the
// scanner's text as the scanner wrote it, not as the window showed it: each line
// whole (never broken at the window's width), each character as itself (also
// one the screen shows as '?'), a line rewritten with CR as its last state (what
// a terminal would show; the blanks a rewrite leaves at its end are not kept).
// Around it the front end's own lines: the header before, the outcome after.
//
// Finished lines are final and appended; the line being written is kept after
// them and rewritten at each Sync, so that a crash or a kill loses at most the
// last moment. A failing write stops the writing, silently: the scan never
// notices. The file stops taking the scanner's text at FileLimit, with a line
// that says so (the outcome lines still follow); the folder keeps the newest
// kKept reports and at most FolderLimit bytes of them, the oldest removed first.
#pragma once
#include <sys/types.h>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TReportFile {
public:
    static constexpr int kKept = 50;
    static constexpr uint64_t kFileLimit = 100'000'000;
    static constexpr uint64_t kFolderLimit = 200'000'000;

    TReportFile();
    ~TReportFile();
    TReportFile(const TReportFile&) = delete;
    TReportFile& operator=(const TReportFile&) = delete;

    // The limits in bytes; a test may lower them before Open.
    uint64_t FileLimit = kFileLimit;
    uint64_t FolderLimit = kFolderLimit;

    // $XDG_STATE_HOME/vtshell/reports, or ~/.local/state/vtshell/reports;
    // empty when there is no home to put it in.
    static std::string DefaultFolder();
    // The file's name for a run started at start (local time), before any
    // suffix that keeps two runs of one second apart.
    static std::string NameFor(std::time_t start);
    // Whether name is a report file's ("YYYY-MM-DD_HHMMSS.txt", "...-N.txt").
    static bool IsReportName(const char* name);
    // The names of the reports in an open folder, oldest first (other files
    // in it are no reports).
    static std::vector<std::string> Names(int dirFd);

    // Opens the folder by descriptors (OpenOwnFolder: made with mode 0700 when
    // missing), creates a new file named by start in it, and removes the oldest
    // reports beyond the limits. False: no file this run.
    bool Open(const std::string& folder, std::time_t start);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // The scanner's text as its terminal took it: a run of printable ASCII, CR
    // and LF; or one other character (BS moves back, BEL and NUL are no text,
    // another control is its code page 866 glyph, TAB stays itself).
    void Text(const uint8_t* s, size_t n);
    void Char(char32_t ch);
    // The front end's own text (code page 866) and the end of its line: as the
    // text window's Write and WriteLn. Kept also past FileLimit.
    void Own(std::string_view text);
    void OwnLineEnd();
    // Now and then during the run: what is final goes to the file, the line
    // being written after it.
    void Sync();
    // Writes what is left and closes the file.
    void Close();

private:
    struct TOther {
        std::string Name;
        uint64_t Bytes;
    };

    void Put(const char* p, size_t n);
    void Back();
    void EndLine(bool own);
    // Appends a final line's bytes and a line feed; the scanner's only while it fits.
    void Emit(const char* p, size_t n, bool own);
    void Append(const char* p, size_t n);
    bool Flush();
    bool WriteAt(const char* p, size_t n, off_t at);
    void WriteTail();
    void Fail();
    void ListOthers();
    // Removes the oldest other reports while the folder holds more than its limits.
    void Prune();

    int fd_ = -1;
    int dirFd_ = -1;
    std::string path_;
    std::string name_;
    std::unique_ptr<char[]> buffer_;  // final lines not yet written
    size_t used_ = 0;
    off_t final_ = 0;    // bytes of final lines in the file
    off_t fileEnd_ = 0;  // the file's size: the final lines and the tail after them
    std::string line_;   // the line being written, UTF-8
    size_t at_ = 0;      // the cursor in it, a byte offset
    bool rewritten_ = false;
    bool scannersLine_ = false;   // the line being written holds the scanner's text
    bool full_ = false;           // the scanner's text reached FileLimit
    std::string tail_;            // the line being written as last written
    std::vector<TOther> others_;  // the folder's other reports, oldest first
    uint64_t othersBytes_ = 0;
};
