#include "virotrap/OwnFolders.h"
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include "virotrap/FolderPath.h"
#include "virotrap/TempFolder.h"

namespace {
// The folder at path when it is the user's own, reached as the kernel's
// protected_symlinks rule follows links.
void AddOwn(const std::string& path, TFolderSet& folders) {
    TFolderPath at = OpenFolderPath(path, {true, {}});
    struct stat st;
    if (at.Outcome == TFolderPath::fpOpen && fstat(at.Fd, &st) == 0 && st.st_uid == geteuid())
        folders.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)});
    if (at.Fd >= 0) close(at.Fd);
}
}  // namespace

std::string ReportFolderPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/vtshell/reports";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.local/state/vtshell/reports";
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return std::string(pw->pw_dir) + "/.local/state/vtshell/reports";
    return "";
}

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
