// A scan of a tree in the test's own process, with a function of the test's in
// the place of libclamav's scan: what the engine's callers make of what it says.
#pragma once
#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <functional>
#include <string>
#include "ScannerFixture.h"
#include "virotrap/TArguments.h"
#include "virotrap/TClamEngine.h"
#include "virotrap/TQuarantine.h"
#include "virotrap/TReport.h"
#include "virotrap/TScanRun.h"

namespace scannertest {

struct TInProcessScan {
    TScanCounts Counts;
    TRun Written;  // the report
};

// Scans tree with database, its files looked at through scan (in scan
// processes of their own with helpers); loaded, if given, runs once the engine
// has loaded, before the scan. The engine is gone on return.
inline TInProcessScan ScanInProcess(const std::string& tree, const std::string& database, const std::string& dir,
                                    const std::string& data, TClamEngine::TScanFunction scan, bool allFiles,
                                    const std::function<void()>& loaded = {}, bool helpers = false) {
    TInProcessScan result;
    const std::string out = dir + "/report";
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << out;
    if (fd < 0) return result;
    {
        TReport report(false, fd, fd);
        TClamEngine::TSettings settings;
        settings.Databases = {database};
        settings.Scan = scan;
        settings.Helpers = helpers;
        auto engine = TClamEngine::Load(settings, report);
        EXPECT_TRUE(engine);
        if (engine && helpers) {
            EXPECT_EQ(engine->HelperCount(), engine->Concurrency());
        }
        if (engine) {
            if (loaded) loaded();
            TArguments args;
            args.Targets = {tree};
            args.AllFiles = allFiles;
            TQuarantine quarantine(data);
            std::atomic<bool> stop{false};
            TScanRun run(args, *engine, report, quarantine, stop);
            run.Scan({tree, "", false});
            result.Counts = run.Counts();
        }
    }
    close(fd);
    result.Written.Output = ReadFile(out);
    return result;
}

}  // namespace scannertest
