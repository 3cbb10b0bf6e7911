// One run's report as a UTF-8 text file, written as the run goes: rows that have
// left the window are final and are appended; the rows still in the window are
// kept after them and rewritten now and then, so that a crash or a kill loses
// at most the last moment. A failing write stops the writing, silently: the
// scan never notices. The folder keeps the newest kKept reports.
#pragma once
#include <sys/types.h>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

class TReportFile {
public:
    static constexpr int kKept = 50;

    TReportFile();
    ~TReportFile();
    TReportFile(const TReportFile&) = delete;
    TReportFile& operator=(const TReportFile&) = delete;

    // $XDG_STATE_HOME/vtshell/reports, or ~/.local/state/vtshell/reports;
    // empty when there is no home to put it in.
    static std::string DefaultFolder();
    // The file's name for a run started at start (local time), before any
    // suffix that keeps two runs of one second apart.
    static std::string NameFor(std::time_t start);

    // The names of the reports in an open folder, oldest first (other files
    // in it are no reports).
    static std::vector<std::string> Names(int dirFd);

    // Creates the folder (mode 0700) when missing, a new file named by start in
    // it, and removes the oldest reports beyond kKept. False: no file this run.
    bool Open(const std::string& folder, std::time_t start);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // A final row.
    void AppendRow(const uint16_t* cells, int width);
    // The rows not yet final: rows rows of width cells, stride cells apart.
    void WriteTail(const uint16_t* cells, int width, int stride, int rows);
    // Writes the rows given as final and closes the file.
    void Close(const uint16_t* cells, int width, int stride, int rows);

private:
    // Appends one row's UTF-8 text and a line feed to out; returns the end.
    static char* Convert(const uint16_t* cells, int width, char* out);
    bool Flush();
    bool WriteAt(const char* p, size_t n, off_t at);
    void Fail();
    void Prune(int dirFd);

    int fd_ = -1;
    std::string path_;
    std::unique_ptr<char[]> buffer_;  // final rows not yet written
    size_t used_ = 0;
    off_t final_ = 0;    // bytes of final rows in the file
    off_t fileEnd_ = 0;  // the file's size: the final rows and the tail after them
    std::string tail_;   // the tail as last written
    std::string scratch_;
};
