// Program execution: the scanner runs as a child process on a new pseudo-terminal
// and the call blocks in a run loop until the child has ended. Its output becomes
// video calls (CallVideo), the tick slot is called every 55 ms, and a key goes
// to the child's input only while the child waits in a read of its terminal.
#pragma once
#include <string>
#include <vector>
#include "platform/dos/DosPath.h"

// Runs the program with the command tail and returns 0 once it was loaded and has
// ended (by itself or by TerminateProgram); otherwise the DOS error of the load:
// 2 file not found, 3 path not found, 5 access denied (not executable, a folder),
// 8 out of memory or processes, 11 not a program, 15 invalid drive.
int ExecProgram(const std::string& programPath, const std::string& commandTail);

// From inside a video or tick handler: ends the child's process group (SIGTERM,
// SIGKILL after a short grace); no more of its output is delivered.
void TerminateProgram();
// True from TerminateProgram until the next ExecProgram.
bool ProgramTerminated();
// True while a program runs whose output is closed for good (it closed its
// terminal and goes on): no video call will come from it any more.
bool ProgramOutputClosed();
// True at a tick while a key is buffered and one of the program's processes
// waits in a read of its terminal (it asks for a key).
bool ProgramWaitsForKey();
// The running program's terminal takes the text window's present size (its
// foreground group gets SIGWINCH when the size changed); nothing when none runs.
void ResizeProgramTerminal();

// Async-signal-safe: kills the running child's process group and every other
// descendant, if any (for the terminal session's exit path).
void KillRunningProgram();
// Ends every remaining descendant (SIGTERM, SIGKILL after the grace) and reaps
// them: at exit.
void EndAllDescendants();
// Makes this process a child subreaper: a descendant whose parent ends becomes
// ours, not init's, so that it can be ended with the run.
void BecomeSubreaper();
// Zeroes the buffers that held the child's raw output.
void WipeProgramOutputBuffers();

// A DOS program path on the host file system (ResolveDosPath's rules), where a
// last name with .EXE or .COM that matches nothing also finds the same name
// without it, and a bare name that matches nothing in the current directory is
// also looked for beside the running executable. Returns 0 with the host path, or
// 2 (no such file), 3 (no such directory on the way), 5 (a directory on the way
// cannot be searched), 15 (another drive).
int ResolveProgramPath(const std::string& dosPath, std::string& hostPath);

// A DOS path of a file to write, by the same rules; a last name that matches
// nothing names a new file of that name. Returns 0 with the host path, or 2
// (no name: the path ends in a separator), 3, 5 or 15 as above.
int ResolveFilePath(const std::string& dosPath, std::string& hostPath);

// Whether the resolved file can be run: 0, 2 (gone, or a broken link), 5 (a
// directory, or not executable), 11 (neither an ELF program nor a #! script).
int CheckProgramFile(const std::string& hostPath);

// The command tail as a DOS program's C start-up code split it: words separated
// by blanks and tabs (a NUL separates too, as it cannot be part of an argument);
// a pair of double quotes groups blanks into one word and is removed; a
// backslash before a quote keeps the quote (two backslashes before it are one,
// and the quote groups). A carriage return ends the tail; every other
// character is literal.
std::vector<std::string> SplitCommandTail(const std::string& tail);
