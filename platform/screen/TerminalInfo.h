// The terminfo entry of the terminal in use (TERM), loaded once per process.
#pragma once
#include <string>

class TerminalInfo {
public:
    // Loads the entry for fd's terminal if none is loaded yet; false when TERM
    // names no known terminal (the other calls then answer "absent").
    static bool Load(int fd);
    // Why a full screen cannot be drawn on fd's terminal ("" when it can): TERM
    // unset, or a terminal that cannot position the cursor (TERM=dumb). A TERM
    // without a terminfo entry is taken as an ANSI terminal and passes.
    static std::string Unusable(int fd);
    // A numeric capability, or -1 when absent.
    static int Number(const char* name);
    // A string capability, or "" when absent.
    static std::string String(const char* name);
};
