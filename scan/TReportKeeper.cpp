/*
 * Passes the front end's text to window and file alike, and scrolled-out rows to the history.
 * Begin must come first, as it gives the history its width.
 */
#include "scan/TReportKeeper.h"
#include <ctime>

TReportKeeper::~TReportKeeper() {
    // Another observer set meanwhile stays; this one's pointer would dangle.
    if (TTextWindow::RowObserver == this) TTextWindow::RowObserver = nullptr;
}

void TReportKeeper::Begin() {
    TRect window = TTextWindow::Bounds();
    History.Clear(window.B.X - window.A.X);
    if (WriteFiles) File.Open(TReportFile::DefaultFolder(), std::time(nullptr));
}

void TReportKeeper::Write(std::string_view text) {
    TTextWindow::Write(text);
    File.Own(text);
}

void TReportKeeper::WriteLn() {
    TTextWindow::WriteLn();
    File.OwnLineEnd();
}

// Called inside a batch, where asking the window for its cursor would unroll it.
void TReportKeeper::OnRowScrolledOut(const uint16_t* cells, int width) { History.Push(cells, width); }

void TReportKeeper::Tick() { File.Sync(); }

void TReportKeeper::End() { File.Close(); }
