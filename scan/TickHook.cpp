#include "scan/TickHook.h"
#include "platform/tv/TProgram.h"
#include "scan/RunState.h"

void TickHook() {
    if (OldInt1C) OldInt1C();
    if (TickPolling && (!InDosFlag || *InDosFlag == 0) && !InVideoHook && TProgram::Application)
        TProgram::Application->Idle();
}
