/*
 * Looks at the first argument only and either prints a fixed text, refuses the argument, or tells
 * the caller to go on. HandleArguments writes to the two streams it is handed and returns a number
 * instead of ending the process, so the caller decides what to do with it. Printable is used only
 * on the refusal path.
 */
#include "app/CommandArguments.h"
#include <cstring>
#include <string>

#ifndef VTSHELL_VERSION
#define VTSHELL_VERSION "1.30"
#endif

namespace {

const char kHelp[] =
    "Usage: vtshell [--help | --version]\n"
    "\n"
    "Virotrap Environment: a full-screen text-mode front end for the virotrap\n"
    "anti-virus scanner. Without arguments it takes over the terminal; F10 opens\n"
    "the menus, Alt-O the options, Alt-C tests the current drive, Alt-X exits.\n"
    "\n"
    "Settings: VTSHELL.CFG in the current directory when there is one (in any\n"
    "case), otherwise $XDG_CONFIG_HOME/vtshell/VTSHELL.CFG (~/.config/vtshell/).\n"
    "The scanner is the path set in Options, by default VIROTRAP.EXE, which finds\n"
    "./virotrap.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "See vtshell(1) and virotrap(1).\n";

const char kVersion[] = "vtshell (Virotrap Environment) " VTSHELL_VERSION
                        "\n"
                        "License GPL-2.0-or-later <https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>.\n"
                        "This is free software: you are free to change and redistribute it.\n"
                        "There is NO WARRANTY, to the extent permitted by law.\n";

// The argument as it may safely be echoed to a terminal: bytes that could start
// a control sequence become '?', and a very long one is cut.
std::string Printable(const char* arg) {
    std::string s;
    for (const char* p = arg; *p && s.size() < 64; ++p) {
        // Unsigned, so that bytes from 0x80 up don't compare as negative: UTF-8 letters pass
        // through, while Esc (0x1B) becomes '?'.
        unsigned char c = static_cast<unsigned char>(*p);
        s += c < 0x20 || c == 0x7F ? '?' : char(c);
    }
    // The limit counts bytes of the argument: 70 bytes give the first 64 and the dots, 67 in all.
    if (std::strlen(arg) > 64) s += "...";
    return s;
}

}  // namespace

int HandleArguments(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    if (argc < 2) return -1;
    const char* arg = argv[1];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0) {
        // Both accepted arguments start with "--", so the character at index 2, 'h' or 'v', tells
        // them apart.
        std::fputs(arg[2] == 'h' ? kHelp : kVersion, out);
        // The flush forces buffered output out now, so a full disk gives exit code 1 instead of
        // going unnoticed.
        if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
        std::fputs("vtshell: write error\n", err);
        return 1;
    }
    std::fprintf(err, "vtshell: unrecognized argument '%s'; try 'vtshell --help'\n", Printable(arg).c_str());
    return 2;
}
