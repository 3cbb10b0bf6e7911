#include "scan/TickHook.h"
#include "platform/base/KeyCodes.h"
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
    if (ActiveJob) ActiveJob->FollowResize();
    if (TickPolling && (!InDosFlag || *InDosFlag == 0)) TProgram::Application->Idle();
    TEvent event;
    if (ProgramOutputClosed()) {
        // A scanner that closed its output will never make the video call that
        // polls the keyboard; the tick polls it instead, so that Esc can still stop it.
        TKeyboard::GetKeyEvent(event);
    } else if (ProgramWaitsForKey() || TKeyboard::KeyWaitMs(kbEsc) >= kSilentEscMs) {
        // No character will come to take the Esc: the scanner waits for a key, or
        // has been silent (sleeping, blocked, stopped) since the Esc was typed.
        TKeyboard::TakeKey(kbEsc, event);
    }
    if (event.What != evNothing) TProgram::Application->HandleEvent(event);
}
