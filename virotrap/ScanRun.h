// One run over the targets: the walker feeds a bounded queue, a pool of workers
// (one engine session each) scans, and each verdict becomes the report's line,
// a move to quarantine (asked first with /q) and the counts.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include "virotrap/Arguments.h"
#include "virotrap/Engine.h"
#include "virotrap/FileKind.h"
#include "virotrap/FileQueue.h"
#include "virotrap/Quarantine.h"
#include "virotrap/Report.h"
#include "virotrap/Targets.h"
#include "virotrap/Walker.h"

class TScanRun : private TWalkSink {
public:
    // The folders the run never enters are taken as they are now: open the
    // quarantine before, when the run may move files.
    TScanRun(const TArguments& args, TEngine& engine, TReport& report, TQuarantine& quarantine,
             const std::atomic<bool>& stop);
    ~TScanRun() override;
    void Scan(const TTarget& target);
    TScanCounts Counts();
    bool Found();

private:
    void File(TScanFile&& file) override;
    void Folder(const std::string& hostPath) override;
    void Problem(const std::string& hostPath, int error) override;
    void Work(TFileQueue& queue, bool checkKind);
    void Handle(const TScanFile& file, const TVerdict& verdict);
    std::string Quarantine(const TScanFile& file, const TVerdict& verdict);

    const TArguments& args_;
    TEngine& engine_;
    TReport& report_;
    TQuarantine& quarantine_;
    const std::atomic<bool>& stop_;
    std::unique_ptr<TFileKind> kind_;  // without /g: which files are checked
    TFileQueue* queue_ = nullptr;
    TFolderSet own_;  // the program's own folders, which no walk enters
    std::atomic<unsigned> workers_{0};
    std::atomic<uint64_t> checked_{0};
    std::mutex countsLock_;
    TScanCounts counts_;
};
