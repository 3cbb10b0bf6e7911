// The in-process engine: libclamav with one compiled engine that every worker's
// session scans through (libclamav allows concurrent scans on a compiled
// engine). Its parsers and heuristic alerts are on, as clamscan has them by
// default, and it is told of every limit that cuts a check short; the slow mode
// adds the heuristics for damaged files and raises the size and archive limits.
#pragma once
#include <clamav.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "virotrap/TEngine.h"
#include "virotrap/TReportTexts.h"
#include "virotrap/TScanHelper.h"
#include "virotrap/TScanMemory.h"
#include "virotrap/TWorkFolder.h"

class TReport;

// libclamav set up once for the process: CL_SUCCESS, or why it cannot be.
cl_error_t InitClamav();

class TClamEngine : public TEngine {
public:
    // libclamav's scan of a map (cl_scanmap_callback), or a test's stand-in for it.
    using TScanFunction = cl_error_t (*)(cl_fmap_t* map, const char* name, const char** virname, unsigned long* scanned,
                                         const cl_engine* engine, cl_scan_options* options, void* context);
    struct TSettings {
        std::vector<std::string> Databases;  // empty: libclamav's database folder
        bool Slow = false;
        // The user's limits, in bytes (0: none), over libclamav's and the slow mode's.
        std::optional<uint64_t> MaxFileSize, MaxScanSize;
        TScanFunction Scan = cl_scanmap_callback;
        // Each worker's files scanned in a process of its own (TScanHelper),
        // forked once the signatures are loaded: only where the program has
        // no other thread yet (else the workers scan in the program).
        bool Helpers = false;
    };
    // Loads and compiles the signatures. Null with the report's lines written
    // (where it looked, the engine's reason) when no engine can be had.
    static std::unique_ptr<TClamEngine> Load(const TSettings& settings, TReport& report);
    ~TClamEngine() override;

    std::string Describe() const override;
    unsigned Concurrency() const override;
    std::unique_ptr<TEngineSession> OpenSession(std::string& reason) override;
    int64_t DatabaseTime() const override;
    void LeaveToExit() override;
    const TLimitValues& Limits() const { return limits_; }

    // The scan processes started (for a test).
    size_t HelperCount() const { return helpers_ ? helpers_->Count() : 0; }

private:
    TClamEngine() = default;
    bool LoadDatabase(const std::string& path, TReport& report);
    void StartHelpers(unsigned count);

    cl_engine* engine_ = nullptr;
    unsigned signatures_ = 0;
    cl_scan_options options_{};
    TScanFunction scan_ = cl_scanmap_callback;
    TLimitValues limits_;
    std::shared_ptr<TWorkFolder> work_;
    // The bytes of files all workers hold at once: their own buffers, the
    // pool and the scan processes' windows. With the program's own pages,
    // peak memory stays within clamscan's + 64 MB (files of 3 to 9 MB: + 35
    // through the windows; + 62 read whole where there are none, and 76 MB
    // would be + 65): the more files of several MB are in flight, the more
    // workers are busy.
    static constexpr size_t kFileBytes = 72 << 20;
    static constexpr size_t kHelperBytes = 512 << 10;
    std::unique_ptr<TScanMemory> memory_;
    const TReportTexts* texts_ = &ReportTexts(false);
    std::unique_ptr<TScanHelpers> helpers_;
    bool leftToExit_ = false;
};
