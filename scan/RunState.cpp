/*
 * Defines the run's shared variables at rest, flags down and pointers null; constructing
 * ReportLine also builds the keyword automaton if nothing has yet.
 */
#include "scan/RunState.h"

bool Aborted = false;
bool AdvertSkipped = false;
bool VirusFound = false;
bool BeepEnabled = false;
bool FinalBeep = false;
bool ScreenValid = false;
bool TickPolling = false;
bool InVideoHook = false;
uint8_t CurChar = 0;
TReportColorer ReportLine;
TVideoHandler OldInt10 = nullptr;
TVideoStringHandler OldInt10String = nullptr;
TTickHandler OldInt1C = nullptr;
volatile uint8_t* InDosFlag = nullptr;
TScanJob* ActiveJob = nullptr;
