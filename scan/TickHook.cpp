#include "scan/TickHook.h"
#include "platform/dos/ProgramExec.h"
#include "platform/input/TKeyboard.h"
#include "platform/tv/TProgram.h"
#include "scan/RunState.h"
#include "scan/TScanJob.h"

void TickHook() {
    if (OldInt1C) OldInt1C();
    TProgram::FollowResize();
    if (ActiveJob) ActiveJob->Report.Tick();
    if (InVideoHook || !TProgram::Application) return;
    if (TickPolling && (!InDosFlag || *InDosFlag == 0)) TProgram::Application->Idle();
    // A scanner that closed its output will never make the video call that polls
    // the keyboard; the tick polls it instead, so that Esc can still stop it.
    if (ProgramOutputClosed()) {
        TEvent event;
        TKeyboard::GetKeyEvent(event);
        if (event.What != evNothing) TProgram::Application->HandleEvent(event);
    }
}
