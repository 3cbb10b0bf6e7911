// One saved report in a window that fills the desktop, coloured as its run
// showed it, scrolled with the arrows, PgUp, PgDn, Home, End and the wheel.
// Esc (or the close icon) ends it.
#pragma once
#include <string_view>
#include "platform/tv/TWindow.h"
#include "scan/ReportReplay.h"

class TTextViewer;

class TReportWindow : public TWindow {
public:
    TReportWindow(const TRect& bounds, std::string_view title, TReportCells cells);

    TTextViewer* Viewer = nullptr;

    void HandleEvent(TEvent& event) override;
};
