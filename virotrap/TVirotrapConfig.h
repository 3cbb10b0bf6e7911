// virotrap's settings file, in clamd.conf's style: one "Keyword value" a line,
// lines starting with "#" are comments. The user's own file,
// $XDG_CONFIG_HOME/virotrap/virotrap.conf (~/.config when the variable is unset
// or not an absolute path), is read when it exists; otherwise the system's,
// /etc/virotrap/virotrap.conf; with neither, the defaults hold. The keywords
// are a table: each one's name, whether it may be given more than once, and
// how its value is read.
#pragma once
#include "virotrap/TReportTexts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TVirotrapConfig {
    std::vector<std::string> Daemons;     // Daemon lines, each read as /c: reads its value
    std::vector<std::string> Databases;   // Database lines, as /d:
    unsigned MaxSessions = 4;             // sessions per daemon at most
    std::vector<std::string> Exclude;     // Exclude lines: files left out, as --exclude
    std::vector<std::string> ExcludeDir;  // ExcludeDir lines: folders left out, as --exclude-dir
    std::optional<uint64_t> MaxFileSize;  // bytes, as --max-filesize; unset: libclamav's (or /s's)
    std::optional<uint64_t> MaxScanSize;  // bytes, as --max-scansize
    std::string Path;                     // the file read; empty when there was none
};

struct TConfigKey {
    const char* Name;
    bool Repeatable;
    // Puts the value into the settings; false with error set.
    bool (*Read)(const std::string& value, TVirotrapConfig& config, std::string& error, const TReportTexts& t);
};

// Every keyword the file may hold.
const std::vector<TConfigKey>& VirotrapConfigKeys();

constexpr const char kSystemVirotrapConfig[] = "/etc/virotrap/virotrap.conf";

// $XDG_CONFIG_HOME/virotrap/virotrap.conf, else under $HOME/.config (the
// password file's home when HOME is unset or relative); empty when there is no home.
std::string UserVirotrapConfigPath();

// Reads the user's file, else the system's, into config. False with error set:
// "FILE:LINE: what is wrong", or why the file that is there cannot be read. A
// file that someone other than the user (or root) owns or may write is not
// read: it could change what a scan run as root checks.
bool ReadVirotrapConfig(TVirotrapConfig& config, std::string& error, const TReportTexts& t,
                        const std::string& userPath = UserVirotrapConfigPath(),
                        const std::string& systemPath = kSystemVirotrapConfig);

// The text of a file at path (for the messages) into config.
bool ParseVirotrapConfig(std::string_view text, const std::string& path, TVirotrapConfig& config, std::string& error,
                         const TReportTexts& t);
