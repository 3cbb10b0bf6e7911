// DOS path rules on the host file system, shared by the front end (the scanner's
// program path) and the scanner (its targets).
#pragma once
#include <string>
#include <string_view>

// DOS error codes of a path lookup or a load.
enum : int {
    dosOk = 0,
    dosFileNotFound = 2,
    dosPathNotFound = 3,
    dosAccessDenied = 5,
    dosOutOfMemory = 8,
    dosBadFormat = 11,
    dosInvalidDrive = 15,
};

// A program's last name that matches nothing may drop its .EXE or .COM; a
// target's may not, and may name a folder; a new file's names a file of that
// name to be made.
enum class TDosPathKind { Program, Target, NewFile };

// Two names the same regardless of case: ASCII and Cyrillic letters (in UTF-8)
// fold to small, any other byte stands for itself.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// C: is the root, \ and / separate, relative paths start at the current
// directory, names match case-insensitively when there is no exact match.
// Returns 0 with the host path, or 2 (no such file), 3 (no such directory on the
// way), 5 (a directory on the way cannot be searched), 15 (another drive).
int ResolveDosPath(const std::string& dosPath, TDosPathKind kind, std::string& hostPath);

// A DOS path of a file to write, by ResolveDosPath's rules; a last name that
// matches nothing names a new file of that name. Returns 0 with the host path,
// or 2 (no name: the path ends in a separator), 3, 5 or 15 as above.
int ResolveFilePath(const std::string& dosPath, std::string& hostPath);
