// The application: the menu bar, the desktop with the saved-screen background,
// the clock, the options dialog kept for the whole run, and the scan job.
#pragma once
#include <string>
#include "app/TScreenBackground.h"
#include "app/TTimeDisplay.h"
#include "platform/tv/TProgram.h"
#include "scan/TScanJob.h"

class TOptionsDialog;

class TShellApp : public TApplication, public TScanHost {
public:
    TShellApp();
    ~TShellApp() override;

    void HandleEvent(TEvent& event) override;
    void Idle() override;
    static TMenuBar* InitMenuBar(TRect r);

    // Handlers of the application's own commands.
    void EditOptions();
    void ShowAbout();
    void CreateBatFile();
    void TestDrivePath();
    void RunTestCommand(uint16_t command);
    void ShowReports();
    void ShowQuarantine();
    // Writes the settings when Options was used (once; the destructor then
    // writes nothing more).
    void SaveSettings();

    // The settings file the options dialog reads and writes (it keeps the pointer).
    std::string ConfigName;
    TTimeDisplay* Clock = nullptr;
    TOptionsDialog* OptionsDialog = nullptr;
    TScanJob ScanJob;

    TScreenBackground* Background() const;

    // TScanHost
    TView* ClockView() override;
    TView* BackgroundView() override;
    void CaptureScreen() override;
    uint32_t EnvironmentOptions() override;
};
