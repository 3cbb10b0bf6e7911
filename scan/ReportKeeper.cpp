/*
 * Passes rows that leave the top of the text window to the history and, unless already written, to
 * the report file. Between Begin and End, Tick rewrites the rows still in the window as the file's
 * provisional tail, and End writes them a last time and closes it. kept_ counts the top window
 * rows already appended as final, so that none goes in twice.
 */
#include "scan/ReportKeeper.h"
#include <algorithm>
#include <ctime>
#include "platform/screen/TScreen.h"

TReportKeeper::~TReportKeeper() {
    if (TTextWindow::RowObserver == this) TTextWindow::RowObserver = nullptr;
}

void TReportKeeper::Begin() {
    TRect window = TTextWindow::Bounds();
    History.Clear(window.B.X - window.A.X);
    kept_ = 0;
    if (WriteFiles) File.Open(TReportFile::DefaultFolder(), std::time(nullptr));
    TTextWindow::RowObserver = this;
}

// Called inside a batch, where asking the window for its cursor would unroll it.
void TReportKeeper::OnRowScrolledOut(const uint16_t* cells, int width) {
    History.Push(cells, width);
    // With kept_ at 2, the next two rows out are in the file already and just lower the count; the
    // third is appended.
    if (kept_ > 0)
        --kept_;
    else
        File.AppendRow(cells, width);
}

int TReportKeeper::Kept() {
    // Kept rows lie above the cursor: with kept_ at 10 and the cursor on row 6, 5 remain.
    kept_ = std::max(0, std::min(kept_, TTextWindow::WhereY() - 1));
    return kept_;
}

void TReportKeeper::KeepBeforeResize() {
    if (!File.IsOpen()) return;
    TRect window = TTextWindow::Bounds();
    int width = window.B.X - window.A.X;
    for (int y = Kept(); y < TTextWindow::WhereY() - 1; ++y)
        File.AppendRow(&TScreen::At(window.A.X, window.A.Y + y), width);
    kept_ = TTextWindow::WhereY() - 1;
}

void TReportKeeper::WindowRows(const uint16_t*& first, int& width, int& rows) {
    TRect window = TTextWindow::Bounds();
    width = window.B.X - window.A.X;
    first = &TScreen::At(window.A.X, window.A.Y);
    rows = TTextWindow::WhereY() - 1;
    const uint16_t* cursorRow = first + size_t(rows) * size_t(TScreen::ScreenWidth);
    for (int x = 0; x < width; ++x)
        if ((cursorRow[x] & 0xFF) != ' ' && (cursorRow[x] & 0xFF) != 0) {
            ++rows;
            break;
        }
    // Kept() is at most the number of rows above the cursor, so rows cannot fall below zero.
    int kept = Kept();
    first += size_t(kept) * size_t(TScreen::ScreenWidth);
    rows -= kept;
}

void TReportKeeper::Tick() {
    if (!File.IsOpen()) return;
    const uint16_t* first;
    int width, rows;
    WindowRows(first, width, rows);
    File.WriteTail(first, width, TScreen::ScreenWidth, rows);
}

void TReportKeeper::End() {
    if (TTextWindow::RowObserver == this) TTextWindow::RowObserver = nullptr;
    if (!File.IsOpen()) return;
    const uint16_t* first;
    int width, rows;
    WindowRows(first, width, rows);
    File.Close(first, width, TScreen::ScreenWidth, rows);
}
