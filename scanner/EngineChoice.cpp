/*
 * Answers a daemon list with a report line and a null engine; without one, loads TClamEngine from
 * the databases and the slow setting.
 */
#include "scanner/EngineChoice.h"
#include "scanner/ClamEngine.h"
#include "scanner/Report.h"

std::unique_ptr<TEngine> MakeEngine(const TArguments& args, TReport& report) {
    if (!args.Daemons.empty()) {
        report.Line("virotrap: daemon engine not available in this build (/c:)");
        return nullptr;
    }
    TClamEngine::TSettings settings;
    settings.Databases = args.Databases;
    settings.Slow = args.Slow;
    return TClamEngine::Load(settings, report);
}
