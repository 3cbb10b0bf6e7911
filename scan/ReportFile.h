// One run's report as a UTF-8 text file, written as the run goes: rows that have
// left the window are final and are appended; the rows still in the window are
// kept after them and rewritten now and then, so that a crash or a kill loses
// at most the last moment. The rows are handed to a TReportWriter, whose thread
// turns them into text and writes them: a failing or stuck disk stops the
// writing, silently, and the scan never notices. The folder keeps the newest
// kKept reports.
#pragma once
#include <sys/types.h>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>
#include "scan/ReportWriter.h"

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

    // Creates the folder (mode 0700) when missing, a new file named by start in
    // it, and removes the oldest reports beyond kKept. False: no file this run.
    bool Open(const std::string& folder, std::time_t start);
    bool IsOpen() const { return writer_ != nullptr; }
    const std::string& Path() const { return path_; }

    // A final row.
    void AppendRow(const uint16_t* cells, int width);
    // The rows not yet final: rows rows of width cells, stride cells apart.
    void WriteTail(const uint16_t* cells, int width, int stride, int rows);
    // Waits until what was sent is on disk (or the disk stalled).
    void WaitWritten() {
        if (writer_) writer_->Drain();
    }
    // Writes the rows given as final and closes the file.
    void Close(const uint16_t* cells, int width, int stride, int rows);

private:
    // Sends the final rows gathered so far.
    bool Flush();
    void Stop();  // ends the writing: what was sent is written, or given up
    void Prune(int dirFd);

    std::unique_ptr<TReportWriter> writer_;  // null: no file, or writing has stopped
    std::string path_;
    uint16_t* block_ = nullptr;  // the writer's buffer being filled with final rows
    size_t used_ = 0;
    std::vector<uint16_t> tail_;  // the tail as last sent
    bool tailSent_ = false;       // and no final rows sent since
};
