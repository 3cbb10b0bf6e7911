// Which engine a run uses: libclamav in-process, or clamd daemons, as the run's
// settings say (ScanSettings: the command line's /c: and /d:, else the
// settings file's lists), else the local daemon when it answers.
#pragma once
#include <memory>
#include "virotrap/TArguments.h"
#include "virotrap/TEngine.h"
#include "virotrap/TVirotrapConfig.h"

class TReport;

// The loaded engine, or null with the reason already in the report (exit 2).
// The in-process engine takes the settings' size limits; daemons keep their own.
std::unique_ptr<TEngine> MakeEngine(const TArguments& args, const TVirotrapConfig& settings, TReport& report);

// Whether the files go to daemons (with the signatures loaded here, if any,
// only for what no daemon could check).
bool UsesDaemons(const TEngine& engine);
