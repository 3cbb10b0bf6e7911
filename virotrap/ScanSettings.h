// The settings a scan runs with: virotrap.conf's, with the command line's over
// them. /c: and /d: name the engine whole: either replaces both the file's
// Daemon and Database lists. --exclude and --exclude-dir add to the file's
// Exclude and ExcludeDir patterns; --max-filesize and --max-scansize replace
// its MaxFileSize and MaxScanSize.
#pragma once
#include "virotrap/TArguments.h"
#include "virotrap/TVirotrapConfig.h"

TVirotrapConfig ScanSettings(const TArguments& args, TVirotrapConfig file);
