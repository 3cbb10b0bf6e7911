// The in-process engine: libclamav with one compiled engine that every worker's
// session scans through (libclamav allows concurrent cl_scandesc calls on a
// compiled engine). Its parsers are all on, as clamscan has them; the slow mode
// adds the heuristics and raises the size and archive limits.
#pragma once
#include <clamav.h>
#include <memory>
#include <string>
#include <vector>
#include "virotrap/Engine.h"
#include "virotrap/ReportTexts.h"
#include "virotrap/TempFolder.h"

class TReport;

class TClamEngine : public TEngine {
public:
    struct TSettings {
        std::vector<std::string> Databases;  // empty: libclamav's database folder
        bool Slow = false;
    };
    // Loads and compiles the signatures. Null with the report's lines written
    // (where it looked, the engine's reason) when no engine can be had.
    static std::unique_ptr<TClamEngine> Load(const TSettings& settings, TReport& report);
    ~TClamEngine() override;

    std::string Describe() const override;
    unsigned Concurrency() const override;
    std::unique_ptr<TEngineSession> OpenSession(std::string& reason) override;
    int64_t DatabaseTime() const override;

private:
    TClamEngine() = default;
    cl_engine* engine_ = nullptr;
    unsigned signatures_ = 0;
    cl_scan_options options_{};
    TTempFolder temp_;
    const TReportTexts* texts_ = &ReportTexts(false);
};
