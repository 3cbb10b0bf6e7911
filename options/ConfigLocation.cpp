#include "options/ConfigLocation.h"
#include "platform/dos/DosPath.h"
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A settings file may be a file or a link to one, never a folder.
bool IsSettingsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string Join(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

// The entry of dir ("" for the current directory) that is kConfigFileName in
// any case: the exact name when it is there, else the first such name in byte
// order. Empty when there is none.
std::string FindIgnoringCase(const std::string& dir) {
    if (IsSettingsFile(Join(dir, kConfigFileName))) return kConfigFileName;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string best;
    while (dirent* e = readdir(d)) {
        if (!SameNameIgnoringCase(e->d_name, kConfigFileName)) continue;
        if (!best.empty() && std::strcmp(e->d_name, best.c_str()) >= 0) continue;
        if (IsSettingsFile(Join(dir, e->d_name))) best = e->d_name;
    }
    closedir(d);
    return best;
}

bool Absolute(const char* path) { return path && path[0] == '/'; }

}  // namespace

TConfigHome ConfigHomeFromEnvironment() {
    TConfigHome home;
    home.XdgConfigHome = std::getenv("XDG_CONFIG_HOME");
    home.Home = std::getenv("HOME");
    if (!home.Home || !*home.Home) {
        if (passwd* pw = getpwuid(getuid())) home.Home = pw->pw_dir;
    }
    return home;
}

std::string UserConfigFolder(const TConfigHome& home) {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory
    // rules say; a relative HOME would name a folder below wherever we started.
    if (Absolute(home.XdgConfigHome)) return std::string(home.XdgConfigHome) + "/vtshell";
    if (Absolute(home.Home)) {
        std::string h = home.Home;
        while (h.size() > 1 && h.back() == '/') h.pop_back();
        return (h == "/" ? "" : h) + "/.config/vtshell";
    }
    return {};
}

std::string LocateConfig(const TConfigHome& home) {
    std::string here = FindIgnoringCase("");
    if (!here.empty()) return here;
    std::string folder = UserConfigFolder(home);
    if (folder.empty()) return kConfigFileName;
    std::string there = FindIgnoringCase(folder);
    return Join(folder, there.empty() ? kConfigFileName : there);
}

std::string LocateConfig() { return LocateConfig(ConfigHomeFromEnvironment()); }

bool PrepareConfigFolder(const std::string& path) {
    auto parentOf = [](const std::string& p) {
        size_t slash = p.rfind('/');
        return slash == std::string::npos ? std::string() : p.substr(0, slash == 0 ? 1 : slash);
    };
    auto isFolder = [](const std::string& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    std::string folder = parentOf(path);
    if (folder.empty() || isFolder(folder)) return true;
    // At most the settings folder and the one above it (vtshell and .config, or
    // XDG_CONFIG_HOME) are made: a home that is not there stays so.
    std::string above = parentOf(folder);
    if (!above.empty() && !isFolder(above)) {
        std::string top = parentOf(above);
        if (!top.empty() && !isFolder(top)) return false;
        if (mkdir(above.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return isFolder(folder);
}
