#include "scan/VideoHook.h"
#include "options/OptionSets.h"
#include "platform/bios/TTextWindow.h"
#include "platform/dos/ProgramExec.h"
#include "platform/input/TKeyboard.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/TProgram.h"
#include "scan/RunState.h"
#include "scan/TScanJob.h"

namespace {
// Runs one handler with the hook marked busy. A handler that stopped the scanner
// never returns on the scanner's behalf: the mark stays until the next run.
void RunHandler(void (*handler)(), uint8_t al) {
    InVideoHook = true;
    CurChar = al;
    handler();
    if (!ProgramTerminated()) InVideoHook = false;
}
}  // namespace

void VideoHook(uint8_t ah, uint8_t al) {
    if (InVideoHook) {
        OldInt10(ah, al);
        return;
    }
    if (ah == 0x00)
        RunHandler(HandleSetMode, al);
    else if (ah == 0x0E)
        RunHandler(HandleTeletype, al);
    else
        OldInt10(ah, al);
}

namespace {
// Steps 1 to 8 of the teletype handler: the line buffer, the colour, the flags
// and the character written into the text window.
[[gnu::always_inline]] inline void Teletype(uint8_t c) {
    TTeletypeDecision d = ReportLine.Decide(c);
    if (d.Colour >= 0) TTextWindow::TextColor(uint8_t(d.Colour));
    if (d.PromptColon) {
        Beep();
        FinalBeep = false;
    }
    if (d.Virus) VirusFound = true;
    TTextWindow::Write(c);
    if (d.LineBreakAfter) TTextWindow::WriteLn();
}

// The same steps for a run inside a batch of the text window, with the line's
// state and the window's cursor kept in registers for the whole run. The inner
// loop makes no call, so that nothing of that state has to go to memory: it
// takes printable characters short of the right edge and CR, and leaves every
// other character (LF, a wrap, the prompt's colon, a disk line's colon, other
// controls), already decided and coloured, to the full steps after it.
void TeletypeBatch(const uint8_t* s, size_t n) {
    TReportColorer::TState line = ReportLine.Take();
    TTextWindow::TCursor cursor = TTextWindow::TakeCursor();
    size_t i = 0;
    while (i < n) {
        uint8_t c = 0;
        TTeletypeDecision d;
        // Copies of their own for the inner loop: their lives hold no call.
        TReportColorer::TState in = line;
        TTextWindow::TCursor k = cursor;
        for (; i < n; ++i) {
            c = s[i];
            d = ReportLine.Decide(in, c);
            if (d.Colour >= 0) k.Attr = TTextWindow::WithForeground(k.Attr, uint8_t(d.Colour));
            if (d.PromptColon || d.LineBreakAfter) break;
            if (d.Virus) VirusFound = true;
            if (c >= 0x20) {
                if (k.X + 1 == k.Right) break;
                k.Cells[size_t(k.Y) * size_t(k.Width) + size_t(k.X++)] = uint16_t(k.Attr << 8 | c);
            } else if (c == 0x0D) {
                k.X = k.Left;
            } else {
                break;
            }
        }
        line = in;
        cursor = k;
        if (i == n) break;
        ++i;
        if (d.PromptColon) {
            // Whatever the beep does, the screen is in order for it.
            TTextWindow::PutCursor(cursor);
            TTextWindow::Settle();
            cursor = TTextWindow::TakeCursor();
            Beep();
            FinalBeep = false;
        }
        if (d.Virus) VirusFound = true;
        TTextWindow::WriteBatched(cursor, c);
        if (d.LineBreakAfter) {
            TTextWindow::WriteBatched(cursor, 0x0D);
            TTextWindow::WriteBatched(cursor, 0x0A);
        }
    }
    ReportLine.Put(line);
    TTextWindow::PutCursor(cursor);
}

// The key poll: Esc becomes the stop command on the run-time status line. An
// empty poll reaches no view, so only a key taken is passed on.
inline void PollKey() {
    if (!TProgram::Application) return;
    TEvent event;
    TKeyboard::GetKeyEvent(event);
    if (event.What != evNothing) TProgram::Application->HandleEvent(event);
}
}  // namespace

void HandleTeletype() {
    Teletype(CurChar);
    if (TKeyboard::HasEvents()) PollKey();
}

size_t VideoHookString(const uint8_t* s, size_t n) {
    if (InVideoHook) return OldInt10String(s, n);
    // Keys arrive only between reads of the scanner's output, never during a run
    // of it: once none is waiting, none can be taken until the run's end. Only a
    // key taken can stop the scanner, and no tick runs between two characters.
    InVideoHook = true;
    size_t i = 0;
    for (; i < n && TKeyboard::HasEvents(); ++i) {
        CurChar = s[i];
        Teletype(CurChar);
        PollKey();
        if (ProgramTerminated()) return i + 1;  // stopped from inside: the mark stays
    }
    if (i < n && TTextWindow::BeginBatch()) {
        // Nothing but the text window sees the screen until the run is written.
        TeletypeBatch(s + i, n - i);
        TTextWindow::EndBatch();
        CurChar = s[n - 1];
    } else {
        for (; i < n; ++i) {  // an empty window: nothing to batch
            CurChar = s[i];
            Teletype(CurChar);
        }
    }
    InVideoHook = false;
    return n;
}

void HandleSetMode() {
    uint8_t m = CurChar;
    uint32_t environment = ActiveJob && ActiveJob->Host ? ActiveJob->Host->EnvironmentOptions() : 0;
    if (environment & eoNoAdvert) {
        AdvertSkipped = true;
        if (ActiveJob) ActiveJob->StopScan();
        if (ProgramTerminated()) return;
    }
    if (m < 16 || uint16_t(m) == TScreen::ScreenMode) {
        TickPolling = true;
    } else {
        if (ActiveJob && ActiveJob->Host) ActiveJob->Host->CaptureScreen();
        TickPolling = false;
        ScreenValid = false;
    }
    CallVideo(0x00, m);
}
