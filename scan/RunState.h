// The flags and few variables that a scan run shares with its video and tick
// hooks. The run sets the ones the hooks read before it installs them and reads
// the ones the hooks write after it has removed them.
#pragma once
#include <cstdint>
#include "platform/bios/TickService.h"
#include "platform/bios/VideoService.h"
#include "scan/TReportColorer.h"

class TScanJob;

extern bool Aborted;        // the front end ended the scanner
extern bool AdvertSkipped;  // ended at a mode set, to skip the advertisement
extern bool VirusFound;     // the report named a virus
extern bool BeepEnabled;    // beeps are wanted in this run
extern bool FinalBeep;      // the beep after the run is still due
extern bool ScreenValid;    // the screen still shows the run's text output
extern bool TickPolling;    // the tick may run the application's idle work
extern bool InVideoHook;    // a video handler is active
extern uint8_t CurChar;     // the character to print, or the mode to set

// The current output line and its colouring state.
extern TReportColorer ReportLine;

extern TVideoHandler OldInt10;
extern TVideoStringHandler OldInt10String;
extern TTickHandler OldInt1C;
extern volatile uint8_t* InDosFlag;  // the busy byte, set once at start-up

// The job whose run is in progress (the hooks stop it), null between runs.
extern TScanJob* ActiveJob;
