// The command that stops a running scan: Esc on the run-time status line.
#pragma once
#include <cstdint>

enum : uint16_t { cmStopScan = 4001 };
