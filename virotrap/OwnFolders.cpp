#include "virotrap/OwnFolders.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include "platform/base/XdgFolder.h"
#include "virotrap/TFolderPath.h"
#include "virotrap/TTempFolder.h"

namespace {
// The folder at path when it is the user's own, reached as the front end
// reaches it: through no link but root's or the user's own.
void AddOwn(const std::string& path, TFolderSet& folders) {
    TFolderPath at = OpenFolderPath(path, {true, {}});
    struct stat st;
    if (at.Outcome == TFolderPath::fpOpen && fstat(at.Fd, &st) == 0 && st.st_uid == geteuid())
        folders.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)});
    if (at.Fd >= 0) close(at.Fd);
}
}  // namespace

std::string ReportFolderPath() { return XdgFolder("XDG_STATE_HOME", ".local/state", "vtshell/reports"); }

TFolderSet OwnFolders(const TQuarantine& quarantine) {
    TFolderSet folders;
    TFolderId store;
    if (quarantine.Identity(store.first, store.second))
        folders.insert(store);
    else
        AddOwn(quarantine.Folder(), folders);
    if (std::string reports = ReportFolderPath(); !reports.empty()) AddOwn(reports, folders);
    for (const auto& id : TTempFolder::Identities()) folders.insert(id);
    return folders;
}
