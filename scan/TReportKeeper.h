// Keeps one run's whole report twice over: every row that leaves the text
// window's top goes into the history (for scrolling back on the desktop, as the
// window showed it; the run's TRunHooks makes it the window's row observer),
// and the scanner's text, with the header and the outcome lines, goes into the
// report file (as the scanner wrote it).
#pragma once
#include <string_view>
#include "platform/bios/TTextWindow.h"
#include "platform/dos/TChildTextObserver.h"
#include "scan/TReportFile.h"
#include "scan/TReportHistory.h"

class TReportKeeper : public TScrolledRowObserver, public TChildTextObserver {
public:
    ~TReportKeeper() override;

    // Right after the text window was cleared for a run.
    void Begin();
    // The front end's own text and line ends (the header, the outcome), written
    // into the text window and the file alike.
    void Write(std::string_view text);
    void WriteLn();
    // At each tick of the run: the file is brought up to date.
    void Tick();
    // When the run's last line has been written.
    void End();

    void OnRowScrolledOut(const uint16_t* cells, int width) override;
    void OnText(const uint8_t* s, size_t n) override { File.Text(s, n); }
    void OnChar(char32_t ch) override { File.Char(ch); }

    TReportHistory History;
    TReportFile File;
    // Report files are written, to TReportFile::DefaultFolder() (off in
    // benchmarks that measure without them).
    bool WriteFiles = true;
};
