#include "virotrap/EngineChoice.h"
#include "virotrap/ClamEngine.h"
#include "virotrap/ClamdChoice.h"
#include "virotrap/ClamdEngine.h"
#include "virotrap/HostText.h"
#include "virotrap/Report.h"
#include "virotrap/Targets.h"

std::unique_ptr<TEngine> MakeEngine(const TArguments& args, TReport& report) {
    std::vector<TClamdAddress> daemons;
    std::string error;
    if (!ChooseDaemons(args.Daemons, !args.Databases.empty(), daemons, error, kClamdConfig, report.Texts())) {
        report.Error("virotrap: /c: " + DisplayText(error) + report.Texts().UsageHint);
        return nullptr;
    }
    // Signatures in-process: alone, or with /d: beside daemons for the files
    // they cannot check.
    std::shared_ptr<TEngine> inProcess;
    if (daemons.empty() || !args.Databases.empty()) {
        TClamEngine::TSettings settings;
        for (const auto& path : args.Databases) settings.Databases.push_back(DatabaseHostPath(path));
        settings.Slow = args.Slow;
        std::unique_ptr<TClamEngine> loaded = TClamEngine::Load(settings, report);
        if (!loaded || daemons.empty()) return loaded;
        inProcess = std::move(loaded);
    }
    TClamdOptions options;
    options.Daemons = std::move(daemons);
    options.Fallback = inProcess;
    options.Texts = &report.Texts();
    options.Notice = [&report](const std::string& line) { report.Line(DisplayText(line)); };
    std::unique_ptr<TClamdEngine> engine = TClamdEngine::Open(std::move(options), error);
    if (!engine) report.Error(DisplayText(error));
    return engine;
}
