#include "scan/ReportKeeper.h"
#include <ctime>
#include "platform/screen/TScreen.h"

TReportKeeper::~TReportKeeper() {
    if (TTextWindow::RowObserver == this) TTextWindow::RowObserver = nullptr;
}

void TReportKeeper::Begin() {
    TRect window = TTextWindow::Bounds();
    History.Clear(window.B.X - window.A.X);
    if (WriteFiles) File.Open(TReportFile::DefaultFolder(), std::time(nullptr));
    TTextWindow::RowObserver = this;
}

void TReportKeeper::OnRowScrolledOut(const uint16_t* cells, int width) {
    History.Push(cells, width);
    File.AppendRow(cells, width);
}

void TReportKeeper::WindowRows(const uint16_t*& first, int& width, int& rows) const {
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
