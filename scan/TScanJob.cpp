#include "scan/TScanJob.h"
#include <algorithm>
#include "options/OptionSets.h"
#include "platform/bios/CursorShape.h"
#include "platform/base/KeyCodes.h"
#include "platform/bios/Speaker.h"
#include "platform/bios/TTextWindow.h"
#include "platform/dos/ProgramExec.h"
#include "platform/input/Mouse.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TMenuBar.h"
#include "platform/tv/TProgram.h"
#include "platform/tv/TStatusLine.h"
#include "scan/LoadFailure.h"
#include "scan/ReportEnding.h"
#include "scan/RunState.h"
#include "scan/ScanCommands.h"
#include "scan/TRunHooks.h"

TScanJob::TScanJob(std::string_view programPath, std::string_view commandLine) {
    SetProgramPath(programPath);
    SetCommandLine(commandLine);
}

void TScanJob::SetProgramPath(std::string_view path) { ProgramPath = path.substr(0, kMaxTextLength); }
void TScanJob::SetCommandLine(std::string_view line) { CommandLine = line; }

// The tone's length is the bell's own: the front end never waits for it, so a
// prompt line full of colons cannot freeze the screen or the keyboard.
void Beep() {
    if (!BeepEnabled) return;
    Sound(1000);
    NoSound();
}

// The text window covers the desktop's background.
void TScanJob::PlaceTextWindow() {
    TProgram* app = TProgram::Application;
    TView* background = Host ? Host->BackgroundView() : nullptr;
    TRect area = background ? background->GetExtent() : TRect(0, 1, app->Size.X, app->Size.Y - 1);
    TPoint a = background ? background->MakeGlobal(area.A) : area.A;
    TPoint b = background ? background->MakeGlobal(area.B) : area.B;
    TTextWindow::Window(a.X + 1, a.Y + 1, b.X, b.Y);
}

void TScanJob::FollowResize() {
    TProgram* app = TProgram::Application;
    if (!app || !Running || !TProgram::ResizePending()) return;
    // The report so far becomes the desktop's picture, which the redraw keeps
    // as far as it fits; the old status line's row, if still on the screen,
    // is no part of it.
    if (ScreenValid && Host) {
        if (TProgram::StatusLine) {
            int row = TProgram::StatusLine->Origin.Y;
            uint16_t blank = uint16_t((app->GetColor(kTextWindowColor) & 0xFF) << 8 | ' ');
            if (row > 0 && row < TScreen::ScreenHeight)
                std::fill_n(&TScreen::ScreenBuffer[size_t(row) * TScreen::ScreenWidth], TScreen::ScreenWidth, blank);
        }
        Host->CaptureScreen();
    }
    int x = TTextWindow::WhereX(), y = TTextWindow::WhereY();
    app->ScreenResized(TScreen::ScreenWidth, TScreen::ScreenHeight);
    TView* clock = Host ? Host->ClockView() : nullptr;
    if (clock) clock->MakeFirst();
    // The window follows the new area; its cursor stays where it was, as far as it fits.
    uint8_t attr = TTextWindow::TextAttr;
    PlaceTextWindow();
    TTextWindow::TextAttr = attr;
    TRect w = TTextWindow::Bounds();
    TTextWindow::GotoXY(std::min(x, w.B.X - w.A.X), std::min(y, w.B.Y - w.A.Y));
    // The scanner's terminal is the text window: it learns the new size by SIGWINCH.
    ResizeProgramTerminal();
}

void TScanJob::RunScan() {
    TProgram* app = TProgram::Application;
    if (!app || Running || CommandLine.empty()) return;

    HideMouse();
    // A blank menu bar and a status line that offers only the stop key.
    TMenuBar* savedMenuBar = TProgram::MenuBar;
    if (savedMenuBar) app->Delete(savedMenuBar);
    TRect r = app->GetExtent();
    r.B.Y = r.A.Y + 1;
    TProgram::MenuBar = new TMenuBar(r, nullptr);
    app->Insert(TProgram::MenuBar);

    TStatusLine* savedStatusLine = TProgram::StatusLine;
    if (savedStatusLine) app->Delete(savedStatusLine);
    r = app->GetExtent();
    r.A.Y = r.B.Y - 1;
    TProgram::StatusLine = new TStatusLine(r, {TStatusDef{0, 0xFFFF, {{"~Esc~ Stop", kbEsc, cmStopScan}}}});
    app->Insert(TProgram::StatusLine);

    TView* clock = Host ? Host->ClockView() : nullptr;
    if (clock) clock->MakeFirst();

    PlaceTextWindow();
    TView* background = Host ? Host->BackgroundView() : nullptr;
    TTextWindow::TextAttr = uint8_t(app->GetColor(kTextWindowColor) & 0xFF);
    TTextWindow::ClrScr();
    ScreenValid = true;
    Report.Begin();
    TRunHooks hooks(*this);

    // The header, whole: a long command line takes as many rows as it needs.
    Report.WriteLn();
    Report.Write(ProgramPath);
    Report.Write(" ");
    Report.Write(CommandLine);
    Report.WriteLn();

    uint32_t environment = Host ? Host->EnvironmentOptions() : eoColored | eoBeep;
    ReportLine.Start((environment & eoColored) != 0, CommandLine.find("/m") != std::string::npos);
    SetCursorShape(kCursorUnderline);

    BeepEnabled = (environment & eoBeep) != 0;
    FinalBeep = BeepEnabled;

    hooks.Install();
    int error = ExecProgram(ProgramPath, CommandLine, &Report);
    hooks.Remove();
    // A scanner that left a graphics mode behind: the front end's own mode again.
    if (TScreen::Blanked) OldInt10(0x00, uint8_t(TScreen::ScreenMode));
    if (Aborted) WipeFreeMemory();

    // The outcome lines, which a saved report is read back by (ReportEnding.h).
    using namespace reportend;
    TTextWindow::TextColor(kStopColour);
    Report.WriteLn();
    if (error == dosOutOfMemory) {
        Report.Write(kOutOfMemory);
        Report.WriteLn();
    } else if (error != 0) {
        Report.Write(kErrorLoading);
        Report.Write(ProgramPath);
        Report.Write(".");
        Report.WriteLn();
        Report.Write(LoadFailureReason(error));
        Report.WriteLn();
    } else if (Aborted) {
        Report.Write(AdvertSkipped ? kAdvertSkipped : kAborted);
        Report.WriteLn();
    }
    TTextWindow::TextColor(kVirusColour);
    if (VirusFound) {
        Report.Write(kVirusesDetected);
        Report.WriteLn();
    }
    Report.WriteLn();
    SetCursorShape(kCursorHidden);
    Report.End();

    if (ScreenValid && Host) Host->CaptureScreen();

    // The real menu bar and status line back.
    app->Delete(TProgram::MenuBar);
    delete TProgram::MenuBar;
    TProgram::MenuBar = savedMenuBar;
    if (savedMenuBar) {
        app->Insert(savedMenuBar);
        savedMenuBar->ChangeBounds(TRect(0, 0, app->Size.X, 1));  // the screen may have been resized
    }
    app->Delete(TProgram::StatusLine);
    delete TProgram::StatusLine;
    TProgram::StatusLine = savedStatusLine;
    if (savedStatusLine) {
        app->Insert(savedStatusLine);
        savedStatusLine->ChangeBounds(TRect(0, app->Size.Y - 1, app->Size.X, app->Size.Y));
    }

    app->Redraw();
    if (clock) clock->MakeFirst();
    if (background) background->DrawView();
    ShowMouse();

    // The finished scan reaches the terminal before anything that may take time.
    TProgram::FlushScreen();
    if (FinalBeep && (!Aborted || AdvertSkipped)) Beep();
}

void TScanJob::StopScan() {
    if (!Running) return;
    Aborted = true;
    TerminateProgram();
}

void TScanJob::WipeFreeMemory() {
    // The scanner's pages went back to the kernel with its process; what the front
    // end still holds of its output is the line buffer and the read buffer.
    ReportLine.Wipe();
    WipeProgramOutputBuffers();
}
