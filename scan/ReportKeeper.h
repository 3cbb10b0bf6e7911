// Keeps one run's whole report: every row that leaves the text window's top goes
// into the history (for scrolling back on the desktop) and into the report file;
// at the end the rows still in the window go to the file too.
#pragma once
#include "platform/bios/TextWindow.h"
#include "scan/ReportFile.h"
#include "scan/ReportHistory.h"

class TReportKeeper : public TScrolledRowObserver {
public:
    ~TReportKeeper() override;

    // Right after the text window was cleared for a run.
    void Begin();
    // At each tick of the run: the window's rows are kept in the file for now.
    void Tick();
    // When the run's last line has been written.
    void End();
    // Before the screen changes size: the window's rows above the cursor's go to
    // the file as they are, whole, since a narrower window would cut them.
    void KeepBeforeResize();

    void OnRowScrolledOut(const uint16_t* cells, int width) override;

    TReportHistory History;
    TReportFile File;
    // Report files are written, to TReportFile::DefaultFolder() (off in
    // benchmarks that measure without them).
    bool WriteFiles = true;

private:
    // The window's rows up to the cursor's, the cursor's only when it holds text.
    // Past the rows already in the file.
    void WindowRows(const uint16_t*& first, int& width, int& rows);
    // Rows at the window's top already in the file, as many as are still there
    // (a lower window holds fewer).
    int Kept();

    int kept_ = 0;
};
