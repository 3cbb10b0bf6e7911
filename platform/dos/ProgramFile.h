// The scanner's program: where its file is and whether it can be run.
#pragma once
#include <string>
#include "platform/dos/DosPath.h"

// A DOS program path on the host file system (ResolveDosPath's rules), where a
// last name with .EXE or .COM that matches nothing also finds the same name
// without it, and a bare name that matches nothing in the current directory is
// also looked for beside the running executable. Returns 0 with the host path, or
// 2 (no such file), 3 (no such directory on the way), 5 (a directory on the way
// cannot be searched), 15 (another drive).
int ResolveProgramPath(const std::string& dosPath, std::string& hostPath);

// Whether the resolved file can be run: 0, 2 (gone, or a broken link), 5 (a
// directory, or not executable), 11 (neither an ELF program nor a #! script).
int CheckProgramFile(const std::string& hostPath);
