// The scan job: the scanner's program path and command line, and the run that
// borrows the screen, executes the scanner with the video and tick hooks in
// place, and reports the outcome.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include "options/TextLimit.h"
#include "scan/TReportKeeper.h"

class TView;

// The application palette's entry the run's text window is drawn in (yellow on
// blue in colour): also the desktop's blank cells and a saved report's view.
constexpr uint16_t kTextWindowColor = 13;

// What a scan needs of the application that owns it.
class TScanHost {
public:
    virtual ~TScanHost() = default;
    virtual TView* ClockView() = 0;
    // The desktop's background, which keeps the screen after a run.
    virtual TView* BackgroundView() = 0;
    virtual void CaptureScreen() = 0;
    // The environment option set (eoColored, eoBeep, eoNoAdvert).
    virtual uint32_t EnvironmentOptions() = 0;
};

class TScanJob {
public:
    TScanJob(std::string_view programPath, std::string_view commandLine);
    virtual ~TScanJob() = default;

    std::string ProgramPath;  // at most kMaxTextLength characters
    std::string CommandLine;  // whole: what the scanner receives is never cut
    bool Running = false;
    TScanHost* Host = nullptr;
    // The whole report of the last run: its history and its file.
    TReportKeeper Report;

    void SetProgramPath(std::string_view path);
    void SetCommandLine(std::string_view line);

    void RunScan();
    void StopScan();
    // During the run: the views follow a resize of the screen, and what the
    // scanner wrote so far stays on it.
    void FollowResize();
    void WipeFreeMemory();

private:
    void PlaceTextWindow();
};

// Sounds 1000 Hz for 250 ms when beeps are wanted in this run.
void Beep();
