// One run over the targets: the walker lists each target's files into a
// bounded queue, a pool of workers (one engine session each) opens and scans
// them, and each verdict becomes the report's line (in the walk's order), a
// move to quarantine (asked first with /q) and the counts. Each worker keeps
// its own counts, merged when the walk is done; nothing is locked while a file
// is opened, read or scanned.
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include "virotrap/TArguments.h"
#include "virotrap/TEngine.h"
#include "virotrap/TExclusions.h"
#include "virotrap/TFileKind.h"
#include "virotrap/TFileQueue.h"
#include "virotrap/TLineOrder.h"
#include "virotrap/TQuarantine.h"
#include "virotrap/TReport.h"
#include "virotrap/Targets.h"
#include "virotrap/TWalker.h"

class TScanRun : private TWalkSink {
public:
    // The folders the run never enters are taken as they are now: open the
    // quarantine before, when the run may move files.
    TScanRun(const TArguments& args, TEngine& engine, TReport& report, TQuarantine& quarantine,
             const std::atomic<bool>& stop);
    ~TScanRun() override;
    // What the walks leave out; none unless set. Held by the caller.
    void SetExclusions(const TExclusions& exclusions) { exclusions_ = &exclusions; }
    void Scan(const TTarget& target);
    // What every walk so far counted (call between walks).
    TScanCounts Counts();
    bool Found();

private:
    struct TWorker;
    void File(TScanFile&& file) override;
    void Folder(const std::string& hostPath) override;
    void Problem(const std::string& hostPath, int error) override;
    void Excluded(const std::string& hostPath) override;
    void Flush();
    // A line of the walk's own, in its place among the files' lines.
    void WalkLine(std::string line);
    void Work(unsigned index);
    bool Prepare(TWorker& worker, TQueuedFile& item, TEngineSession* session, const std::string& noSession,
                 std::vector<std::string>& lines);
    void Handle(TWorker& worker, const TQueuedFile& item, const TVerdict& verdict, std::vector<std::string>& lines);
    void Quarantine(TWorker& worker, const TQueuedFile& item, const TVerdict& verdict, std::vector<std::string>& lines);
    // Files checked so far, for the progress line.
    uint64_t Checked() const;

    const TArguments& args_;
    TEngine& engine_;
    TReport& report_;
    TQuarantine& quarantine_;
    const std::atomic<bool>& stop_;
    std::unique_ptr<TFileKind> kind_;  // without /g: which files are checked
    TFolderSet own_;                   // the program's own folders, which no walk enters
    const TExclusions* exclusions_ = nullptr;
    // The walk under way.
    static constexpr unsigned kQueued = 256;  // files listed and not yet taken
    static constexpr size_t kChunk = 128;     // files handed over at once
    // A worker whose files take less (seconds) takes several at once.
    static constexpr double kFastFile = 50e-6;
    TFileQueue* queue_ = nullptr;
    TLineOrder* order_ = nullptr;
    std::vector<TScanFile> chunk_;  // listed, not yet handed over
    std::chrono::steady_clock::time_point flushed_{};
    std::vector<std::unique_ptr<TWorker>> workers_;
    std::atomic<unsigned> sessions_{0};  // workers that have a session, or may yet
    TScanCounts counts_;                 // the walks done, and the walk's own problems
};
