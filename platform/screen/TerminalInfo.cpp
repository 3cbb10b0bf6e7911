/*
 * Looks up capabilities in the terminfo entry that curses keeps in its global cur_term; Load fills
 * it, and until then the lookups answer as for an absent capability.
 */
#include "platform/screen/TerminalInfo.h"
#include <curses.h>
#include <term.h>
#include <cstdlib>

bool TerminalInfo::Load(int fd) {
    if (cur_term) return true;
    // Given a non-null err, setupterm returns a failure instead of printing a message and ending
    // the process.
    int err = 0;
    return setupterm(nullptr, fd, &err) == OK;
}

int TerminalInfo::Number(const char* name) {
    if (!cur_term) return -1;
    int n = tigetnum(const_cast<char*>(name));
    return n < 0 ? -1 : n;
}

std::string TerminalInfo::String(const char* name) {
    if (!cur_term) return {};
    const char* s = tigetstr(const_cast<char*>(name));
    if (!s || s == reinterpret_cast<const char*>(-1)) return {};
    return s;
}

std::string TerminalInfo::Unusable(int fd) {
    const char* term = std::getenv("TERM");
    if (!term || !*term) return "TERM is not set (set it to your terminal's type)";
    if (Load(fd) && String("cup").empty())
        return std::string("the terminal \"") + term + "\" cannot position the cursor (check TERM)";
    return {};
}
