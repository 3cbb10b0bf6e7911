// The folders a scan never enters, whatever path leads there: the quarantine
// store, the program's temporary folders (libclamav's among them) and the front
// end's report folder. Found with the rules a folder of the user's own is found
// with, so that a link another user planted on the way cannot make a scan pass
// by a folder that is not the program's.
#pragma once
#include <string>
#include "virotrap/TQuarantine.h"
#include "virotrap/TWalker.h"

// $XDG_STATE_HOME/vtshell/reports, or ~/.local/state/vtshell/reports (empty
// when there is no home), as the front end finds it.
std::string ReportFolderPath();

TFolderSet OwnFolders(const TQuarantine& quarantine);
