// The scanner's command line as the front end sends it: the target, then the
// switch letters of the options dialog, then /d: and /c: options. Further
// targets may stand among them, each checked in turn. A few --long forms serve
// a user at a plain terminal: the quarantine's, and the exclusions and size
// limits of a scan, anywhere among its arguments.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TArguments {
    enum TMode { amScan, amHelp, amVersion, amListQuarantine, amRestore, amDelete };
    TMode Mode = amScan;
    std::vector<std::string> Targets;     // as typed: drives, DOS paths or host paths, in order
    bool Cure = false;                    // /f: infected files go to quarantine
    bool AllFiles = false;                // /g: every regular file, not only those that can carry code
    bool Slow = false;                    // /s: heuristics on, limits raised
    bool DeleteDamaged = false;           // /x: heuristic findings go to quarantine too
    bool Ask = false;                     // /q: each move to quarantine is asked for
    bool Russian = false;                 // /l: the report in Russian
    std::vector<std::string> Databases;   // /d:PATH, in order
    std::vector<std::string> Daemons;     // /c:ADDR[,ADDR...], in order
    std::vector<std::string> Exclude;     // --exclude=REGEX, in order
    std::vector<std::string> ExcludeDir;  // --exclude-dir=REGEX, in order
    std::optional<uint64_t> MaxFileSize;  // --max-filesize=SIZE, in bytes (0: no limit)
    std::optional<uint64_t> MaxScanSize;  // --max-scansize=SIZE, in bytes (0: no limit)
    std::string EntryId;                  // --restore ID, --delete ID
};

// Whether /l is among the arguments, wherever it stands: it chooses the
// language of every line, the errors in the arguments themselves included.
bool RussianAsked(const std::vector<std::string>& args);

// Fills out from the arguments (program name excluded). "--exclude",
// "--exclude-dir", "--max-filesize" and "--max-scansize" take their value
// after "=" or as the next argument, anywhere. Of the other arguments the
// first is always a target (so that "/tmp" is one); after it "/" and a letter
// is a switch, "/d:" and "/c:" options, and anything else not starting with
// "-" a further target. False with a one-line reason that ends in the pointer to
// --help, in the language RussianAsked chooses, for anything it does not understand.
bool ParseArguments(const std::vector<std::string>& args, TArguments& out, std::string& error);
