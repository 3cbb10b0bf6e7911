// Where the settings file lives. VTSHELL.CFG in the current directory, matched
// regardless of case as DOS matched names, keeps its place; without one the
// settings are the user's own, in $XDG_CONFIG_HOME/vtshell/ (by default
// ~/.config/vtshell/), in the same format.
#pragma once
#include <string>

constexpr const char* kConfigFileName = "VTSHELL.CFG";

// The per-user places, as the environment gives them (null when unset).
struct TConfigHome {
    const char* XdgConfigHome = nullptr;
    const char* Home = nullptr;
};

// The environment's values; Home falls back to the user database.
TConfigHome ConfigHomeFromEnvironment();

// The file to read the settings from and write them back to: the name of the
// entry in the current directory that is VTSHELL.CFG in any case (an exact match
// first), else the same search in the per-user folder, else VTSHELL.CFG there.
// Without any usable home folder it is VTSHELL.CFG in the current directory.
std::string LocateConfig(const TConfigHome& home);
std::string LocateConfig();

// The per-user folder for home, or empty when there is none: XDG_CONFIG_HOME
// when it is an absolute path, else HOME/.config, followed by /vtshell.
std::string UserConfigFolder(const TConfigHome& home);

// Makes the folder of path, and the folder above it, where they do not exist
// yet, each with mode 0700, so that a first save in the per-user place has its
// folder. Existing folders are left as they are; a missing folder higher up (a
// home that is not there) is not made. False when the folder is not there.
bool PrepareConfigFolder(const std::string& path);
