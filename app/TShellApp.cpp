#include "app/TShellApp.h"
#include "platform/base/TimeSlice.h"
#include "app/MenuTable.h"
#include "app/ShellCommands.h"
#include "app/TQuarantineDialog.h"
#include "app/TReportsDialog.h"
#include "options/AuxDialogs.h"
#include "options/ConfigLocation.h"
#include "options/OptionSets.h"
#include "options/TOptionsDialog.h"
#include "platform/base/KeyCodes.h"
#include "platform/dos/Dos.h"
#include "platform/screen/TTerminalSession.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TMenuBar.h"

TShellApp::TShellApp()
    : TApplication(&TProgram::InitStatusLine, &TShellApp::InitMenuBar, &TProgram::InitDeskTop), ScanJob("", "") {
    // Keys are answered at once, even while a scan takes every processor (the
    // scanner itself gets the usual slice back when it starts).
    AskTimeSlice(true);
    // The desktop's background becomes the saved-screen background.
    TBackground* old = DeskTop->Background;
    TRect bounds = old->GetBounds();
    DeskTop->Delete(old);
    delete old;
    DeskTop->Background = new TScreenBackground(bounds, ' ');
    DeskTop->Insert(DeskTop->Background);

    // The clock lies in front of the menu bar, over its columns 71 to 78 on an
    // 80-column screen: one column in from the right edge.
    Clock = new TTimeDisplay(TTimeDisplay::BoundsIn(Size.X, 0));
    Insert(Clock);

    // The settings' place is chosen once, at start, and kept for the save at exit.
    ConfigName = LocateConfig();
    OptionsDialog = new TOptionsDialog(ConfigName.c_str());

    ScanJob.SetProgramPath(OptionsDialog->ScannerPath->Text());
    ScanJob.SetCommandLine("");
    ScanJob.Host = this;
    Background()->History = &ScanJob.Report.History;
}

TShellApp::~TShellApp() {
    // The scan job and its history go before the framework's last redraw.
    if (DeskTop) Background()->History = nullptr;
    // Saves the configuration when Options was used during the run.
    delete OptionsDialog;
    OptionsDialog = nullptr;
}

TMenuBar* TShellApp::InitMenuBar(TRect r) {
    r.B.Y = r.A.Y + 1;
    return new TMenuBar(r, ShellMenu());
}

TScreenBackground* TShellApp::Background() const { return static_cast<TScreenBackground*>(DeskTop->Background); }

void TShellApp::HandleEvent(TEvent& event) {
    // Keys on the desktop scroll the kept report back; any other key or command
    // brings its last screen back first. During a run the keys are the scan's.
    if (!ScanJob.Running) {
        if (event.What == evKeyDown && Background()->ScrollKey(event.KeyDown)) {
            ClearEvent(event);
            return;
        }
        if (event.What == evCommand) Background()->ShowLastScreen();
    }
    TApplication::HandleEvent(event);
    // Ctrl-Z that no view took: the terminal back to the shell, as in other
    // full-screen programs; the screen comes back whole on SIGCONT.
    if (event.What == evKeyDown && event.KeyDown.KeyCode == GetCtrlCode('Z') && !ScanJob.Running) {
        TTerminalSession::Suspend();
        ClearEvent(event);
    }
    // F3 and F4, which the menus and the status line leave free, on the main
    // screen only: a run's keys are the scan's.
    if (event.What == evKeyDown && !ScanJob.Running &&
        (event.KeyDown.KeyCode == kbF3 || event.KeyDown.KeyCode == kbF4)) {
        uint16_t command = event.KeyDown.KeyCode == kbF3 ? cmReports : cmQuarantine;
        event.What = evCommand;
        event.Message.Command = command;
        event.Message.InfoPtr = nullptr;
    }
    if (event.What == evCommand) {
        uint16_t command = event.Message.Command;
        switch (command) {
            case cmAbout: ShowAbout(); break;
            case cmCreateBat: CreateBatFile(); break;
            case cmOptions: EditOptions(); break;
            case cmStopScan: ScanJob.StopScan(); break;
            case cmReports: ShowReports(); break;
            case cmQuarantine: ShowQuarantine(); break;
            default:
                if (command >= cmTestFirst && command <= cmTestLast) RunTestCommand(command);
                break;
        }
    }
    ClearEvent(event);
}

void TShellApp::Idle() {
    TApplication::Idle();
    Clock->UpdateTime();
}

void TShellApp::RunTestCommand(uint16_t command) {
    ScanJob.CommandLine.clear();
    switch (command) {
        case cmTestCurrent: ScanJob.SetCommandLine(GetCurrentDirectory().substr(0, 2)); break;
        case cmTestDriveA: ScanJob.SetCommandLine("A:"); break;
        case cmTestDriveB: ScanJob.SetCommandLine("B:"); break;
        case cmTestPath: TestDrivePath(); break;
        case cmTestAllHard: ScanJob.SetCommandLine("*"); break;
        default: break;
    }
    if (ScanJob.CommandLine.empty()) return;
    OptionsDialog->AppendSwitches(ScanJob.CommandLine);
    ScanJob.RunScan();
}

void TShellApp::EditOptions() {
    DeskTop->ExecView(OptionsDialog);
    OptionsDialog->Modified = true;
    OptionsDialog->NormaliseScannerPath();
    ScanJob.SetProgramPath(OptionsDialog->ScannerPath->Text());
}

void TShellApp::SaveSettings() {
    if (OptionsDialog) OptionsDialog->SaveIfModified();
}

void TShellApp::ShowAbout() { ::ShowAbout(); }

void TShellApp::ShowReports() {
    if (!ScanJob.Running) ::ShowReports(ScanJob.ProgramPath, (EnvironmentOptions() & eoColored) != 0);
}

void TShellApp::ShowQuarantine() {
    if (!ScanJob.Running) ::ShowQuarantine();
}
void TShellApp::CreateBatFile() { ::CreateBatFile(*OptionsDialog); }
void TShellApp::TestDrivePath() { ::TestDrivePath(ScanJob.CommandLine); }

TView* TShellApp::ClockView() { return Clock; }
TView* TShellApp::BackgroundView() { return DeskTop->Background; }
void TShellApp::CaptureScreen() { Background()->CaptureScreen(); }
uint32_t TShellApp::EnvironmentOptions() { return OptionsDialog->EnvironmentOptions->Value; }
