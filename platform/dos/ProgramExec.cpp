/*
 * Runs one child program at a time on a terminal the size of the text window, and blocks until its
 * run loop returns. ExecProgram keeps the child and the run as locals and publishes pointers to
 * them only for the length of that loop. Functions called from handlers inside the loop reach the
 * program through these pointers, and null means that none is running.
 */
#include "platform/dos/ProgramExec.h"
#include "platform/dos/CommandTail.h"
#include "platform/dos/ProgramFile.h"
#include <signal.h>
#include <unistd.h>
#include <algorithm>
#include "platform/bios/TTextWindow.h"
#include "platform/dos/HostNames.h"
#include "platform/dos/ProcessTree.h"
#include "platform/dos/TChildRun.h"
#include "platform/dos/TPtyChild.h"
#include "platform/input/TKeyboard.h"

namespace {
// Both point at locals of ExecProgram, so they are cleared before it returns.
TChildRun* currentRun = nullptr;
TPtyChild* currentChild = nullptr;
// Kept apart from the run, so that a caller can still ask after ExecProgram has returned.
bool terminated = false;

// The child's terminal is the text window, at least one cell.
void TerminalSize(int& rows, int& cols) {
    // B lies just past the last cell: A.X = 0 and B.X = 80 give 80 columns, and an empty window
    // gives 1.
    TRect window = TTextWindow::Bounds();
    rows = std::max(window.B.Y - window.A.Y, 1);
    cols = std::max(window.B.X - window.A.X, 1);
}
}  // namespace

int ExecProgram(const std::string& programPath, const std::string& commandTail, TChildTextObserver* text) {
    terminated = false;
    if (currentRun) return dosOutOfMemory;  // one child at a time

    // Path and arguments are texts; the host takes them as UTF-8.
    std::string dosPath, hostPath;
    if (!TextToHost(programPath, dosPath)) return dosFileNotFound;
    int error = ResolveProgramPath(dosPath, hostPath);
    if (error == dosOk) error = CheckProgramFile(hostPath);
    if (error != dosOk) return error;

    // The first argument is the program's own host path. A word that cannot be converted ends the
    // call before anything is started.
    std::vector<std::string> argv{hostPath};
    for (const std::string& word : SplitCommandTail(commandTail))
        if (!TextToHost(word, argv.emplace_back())) return dosPathNotFound;
    int rows, cols;
    TerminalSize(rows, cols);

    TPtyChild child;
    error = child.Spawn(hostPath, argv, rows, cols);
    if (error != dosOk) return error;

    // Reached only after a successful Spawn, so a failed load leaves the keyboard as it was.
    TKeyboard::StartRun();
    TChildRun run(child, text);
    currentRun = &run;
    currentChild = &child;
    run.Run();
    currentRun = nullptr;
    currentChild = nullptr;
    // Keys typed during the run that nothing took do not act on what comes next.
    TKeyboard::DropAll();
    return dosOk;
}

void TerminateProgram() {
    terminated = true;
    if (currentRun) currentRun->Terminate();
}

bool ProgramTerminated() { return terminated; }

bool ProgramOutputClosed() { return currentRun && currentRun->OutputClosed(); }

bool ProgramWaitsForKey() { return currentRun && currentRun->WaitsForKey(); }

void ResizeProgramTerminal() {
    if (!currentChild) return;
    int rows, cols;
    TerminalSize(rows, cols);
    currentChild->SetWindowSize(rows, cols);
}

void KillRunningProgram() {
    pid_t group = TPtyChild::RunningGroup;
    // A negative number addresses the whole group. Zero must not get through, since kill would
    // then signal the caller's own group.
    if (group > 0) kill(-group, SIGKILL);
    processtree::SignalDescendants(getpid(), SIGKILL);
}

void EndAllDescendants() { processtree::EndDescendants(getpid(), TChildRun::kGraceMs); }

void WipeProgramOutputBuffers() { TChildRun::WipeBuffers(); }
