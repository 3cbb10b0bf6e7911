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
    } else {
        // An Esc stops the scan at once, whatever the scanner prints or does not
        // print (it may sleep, block, wait for a key or be stopped); other keys
        // wait for a character of its output or for its question.
        TKeyboard::TakeKey(kbEsc, event);
    }
    if (event.What != evNothing) TProgram::Application->HandleEvent(event);
}
