#include "scan/VideoHook.h"
#include "platform/bios/TextWindow.h"
#include "platform/dos/ProgramExec.h"
#include "platform/input/TKeyboard.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/TProgram.h"
#include "scan/RunState.h"
#include "scan/TScanJob.h"

namespace {
constexpr uint32_t kNoAdvert = 0x04;

// Runs one handler with the hook marked busy. A handler that stopped the scanner
// never returns on the scanner's behalf: the mark stays until the next run.
void RunHandler(void (*handler)(), uint8_t al) {
    InVideoHook = true;
    CurChar = al;
    handler();
    if (!ProgramTerminated()) InVideoHook = false;
}
}  // namespace

void VideoHook(uint8_t ah, uint8_t al) {
    if (InVideoHook) {
        OldInt10(ah, al);
        return;
    }
    if (ah == 0x00) RunHandler(HandleSetMode, al);
    else if (ah == 0x0E) RunHandler(HandleTeletype, al);
    else OldInt10(ah, al);
}

void HandleTeletype() {
    uint8_t c = CurChar;
    TTeletypeDecision d = ReportLine.Decide(c);
    if (d.Colour >= 0) TTextWindow::TextColor(uint8_t(d.Colour));
    if (d.PromptColon) {
        Beep();
        FinalBeep = false;
    }
    if (d.Virus) VirusFound = true;
    TTextWindow::Write(c);
    if (d.LineBreakAfter) TTextWindow::WriteLn();

    // The key poll: Esc becomes the stop command on the run-time status line. It
    // comes once per character; an empty poll reaches no view, so only a key is
    // passed on.
    if (!TKeyboard::HasEvents() || !TProgram::Application) return;
    TEvent event;
    TKeyboard::GetKeyEvent(event);
    if (event.What != evNothing) TProgram::Application->HandleEvent(event);
}

void HandleSetMode() {
    uint8_t m = CurChar;
    uint32_t environment = ActiveJob && ActiveJob->Host ? ActiveJob->Host->EnvironmentOptions() : 0;
    if (environment & kNoAdvert) {
        AdvertSkipped = true;
        if (ActiveJob) ActiveJob->StopScan();
        if (ProgramTerminated()) return;
    }
    if (m < 16 || uint16_t(m) == TScreen::ScreenMode) {
        TickPolling = true;
    } else {
        if (ActiveJob && ActiveJob->Host) ActiveJob->Host->CaptureScreen();
        TickPolling = false;
        ScreenValid = false;
    }
    CallVideo(0x00, m);
}
