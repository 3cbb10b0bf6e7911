#include "platform/screen/TerminalInfo.h"
#include <curses.h>
#include <term.h>

bool TerminalInfo::Load(int fd) {
    if (cur_term) return true;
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
