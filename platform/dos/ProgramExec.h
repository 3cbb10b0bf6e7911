// Program execution: the program runs as a child process on a new pseudo-terminal
// and the call blocks in a run loop until the child has ended. Its output becomes
// video calls (CallVideo), the tick slot is called every 55 ms, and a key goes
// to the child's input only while the child waits in a read of its terminal.
#pragma once
#include <string>
#include "platform/dos/TChildTextObserver.h"
#include "platform/dos/DosPath.h"

// Runs the program with the command tail and returns 0 once it was loaded and has
// ended (by itself or by TerminateProgram); otherwise the DOS error of the load:
// 2 file not found, 3 path not found, 5 access denied (not executable, a folder),
// 8 out of memory or processes, 11 not a program, 15 invalid drive.
// text, when given, reads the program's output as text beside the video calls.
int ExecProgram(const std::string& programPath, const std::string& commandTail, TChildTextObserver* text = nullptr);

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
// Zeroes the buffers that held the child's raw output.
void WipeProgramOutputBuffers();
