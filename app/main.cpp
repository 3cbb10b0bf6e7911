// The entry point: takes over the terminal, builds the application, runs it
// until the user quits, and gives the terminal back.
#include <unistd.h>
#include <cstdio>
#include <memory>
#include "app/CommandArguments.h"
#include "app/TShellApp.h"
#include "platform/dos/Dos.h"
#include "platform/dos/ProgramExec.h"
#include "platform/input/TKeyboard.h"
#include "platform/screen/TScreen.h"
#include "platform/screen/TTerminalBackend.h"
#include "platform/screen/TTerminalSession.h"
#include "platform/screen/TerminalInfo.h"
#include "scan/RunState.h"

namespace {
TTerminalSession Session;
TShellApp* App = nullptr;
bool TakeResize() { return Session.TakeResize(); }

// Before an exit asked for by a signal: nothing of the scanner outlives it, and
// settings changed in Options are not lost.
void OnSignalExit() {
    EndAllDescendants();
    if (App) App->SaveSettings();
}
}  // namespace

int main(int argc, char** argv) {
    int answered = HandleArguments(argc, argv, stdout, stderr);
    if (answered >= 0) return answered;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("vtshell: needs a terminal on standard input and output\n", stderr);
        return 1;
    }
    std::string unusable = TerminalInfo::Unusable(STDOUT_FILENO);
    if (!unusable.empty()) {
        std::fprintf(stderr, "vtshell: %s\n", unusable.c_str());
        return 1;
    }
    // The framework's drivers: the terminal, the screen and the keyboard.
    TTerminalSession::SetBeforeExit(KillRunningProgram);
    TTerminalSession::SetOnSignalExit(OnSignalExit);
    if (!Session.Start(STDOUT_FILENO)) {
        std::perror("vtshell: cannot take over the terminal");
        return 1;
    }
    TScreen::Init(std::make_unique<TTerminalBackend>(STDOUT_FILENO));
    TKeyboard::Init(STDIN_FILENO);
    TProgram::SetResizeSource(Session.ResizeFd(), TakeResize);
    InDosFlag = GetInDosFlag();

    {
        TShellApp app;
        App = &app;
        app.Run();
        EndAllDescendants();
        App = nullptr;
    }

    TKeyboard::Done();
    TScreen::Done();
    Session.Stop();
    return 0;
}
