// Which engine a run uses: libclamav in-process, or the daemons given with /c:.
#pragma once
#include <memory>
#include "virotrap/Arguments.h"
#include "virotrap/Engine.h"

class TReport;

// The loaded engine, or null with the reason already in the report (exit 2).
std::unique_ptr<TEngine> MakeEngine(const TArguments& args, TReport& report);
