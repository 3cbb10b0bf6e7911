/*
 * Builds the engine for a run from the daemons chosen and the databases configured. Without
 * daemons the in-process engine is returned alone; with both, it is loaded first and becomes the
 * daemons' fallback. A null result means that no engine could be made.
 */
#include "virotrap/EngineChoice.h"
#include "virotrap/TClamEngine.h"
#include "virotrap/TDaemonChoice.h"
#include "virotrap/TClamdEngine.h"
#include "virotrap/HostText.h"
#include "virotrap/TReport.h"
#include "virotrap/Targets.h"

std::unique_ptr<TEngine> MakeEngine(const TArguments& args, const TVirotrapConfig& settings, TReport& report) {
    const TReportTexts& t = report.Texts();
    std::string error;
    TDaemonChoice choice;
    // The file's lines were checked as it was read: an address that does not parse is /c:'s.
    if (!ChooseDaemons(settings.Daemons, !settings.Databases.empty(), choice, error, kClamdConfig, t)) {
        report.Error("virotrap: /c: " + DisplayText(error) + t.UsageHint);
        return nullptr;
    }
    if (!choice.Notice.empty()) report.Line(DisplayText(choice.Notice));
    // Signatures in-process: alone, or with databases beside daemons for the
    // files they cannot check.
    std::shared_ptr<TEngine> inProcess;
    // Must be decided before the daemon list is moved into the options below, which leaves it
    // unfit for testing.
    if (choice.Daemons.empty() || !settings.Databases.empty()) {
        TClamEngine::TSettings load;
        for (const auto& path : settings.Databases) load.Databases.push_back(DatabaseHostPath(path));
        load.Slow = args.Slow;
        load.MaxFileSize = settings.MaxFileSize;
        load.MaxScanSize = settings.MaxScanSize;
        load.Helpers = choice.Daemons.empty();
        std::unique_ptr<TClamEngine> loaded = TClamEngine::Load(load, report);
        // Databases that fail to load end the run's setup even when daemons are available.
        if (!loaded || choice.Daemons.empty()) return loaded;
        inProcess = std::move(loaded);
    }
    TClamdOptions options;
    options.Daemons = std::move(choice.Daemons);
    options.MaxSessions = settings.MaxSessions;
    options.Fallback = inProcess;
    options.Texts = &t;
    // The callbacks and the texts refer to the report, so it must outlive the engine.
    options.Notice = [&report](const std::string& line) { report.Line(DisplayText(line)); };
    options.Waiting = [&report, &t](const std::string& daemon) {
        report.Waiting(daemon.empty() ? "" : FillText(t.WaitingFor, DisplayText(daemon)));
    };
    std::unique_ptr<TClamdEngine> engine = TClamdEngine::Open(std::move(options), error);
    if (!engine) report.Error(DisplayText(error));
    return engine;
}

// Also true when every file goes to the fallback because no daemon answered, as the engine's type
// alone decides.
bool UsesDaemons(const TEngine& engine) { return dynamic_cast<const TClamdEngine*>(&engine) != nullptr; }
