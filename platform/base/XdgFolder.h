// A folder under one of the XDG base directories, as both programs find it:
// $variable when it holds an absolute path (a relative one is not to be used),
// else the home's fallback folder (HOME when absolute, else the password
// database's home); below is appended. "" when there is no home.
#pragma once
#include <pwd.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

inline std::string XdgFolder(const char* variable, const char* fallback, const char* below) {
    const char* base = std::getenv(variable);
    if (base && base[0] == '/') return std::string(base) + "/" + below;
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
        home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        home = pw->pw_dir;
    }
    return home.empty() ? std::string() : home + "/" + fallback + "/" + below;
}
