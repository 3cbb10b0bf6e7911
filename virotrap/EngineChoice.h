// Which engine a run uses: libclamav in-process, or clamd daemons, as the command
// line's /c: and /d: say, else as virotrap's settings file says (the command
// line's lists replace the file's), else the local daemon when it answers.
#pragma once
#include <memory>
#include "virotrap/Arguments.h"
#include "virotrap/Engine.h"
#include "virotrap/VirotrapConfig.h"

class TReport;

// The loaded engine, or null with the reason already in the report (exit 2).
std::unique_ptr<TEngine> MakeEngine(const TArguments& args, TReport& report);

// The settings that choose the engine: the file's, with /c: and /d: from the
// command line in place of its Daemon and Database lists when either is given.
TVirotrapConfig EngineSettings(const TArguments& args, TVirotrapConfig file);
