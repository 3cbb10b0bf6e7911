/*
 * Puts a text viewer and its scroll bar inside a window frame and hands the replayed cells over to
 * the viewer. The window is meant to run modally: Esc or cmCancel ends that loop, and whoever
 * started it deletes the window.
 */
#include "app/TReportWindow.h"
#include "platform/base/KeyCodes.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TScrollBar.h"
#include "platform/tv/TTextViewer.h"

TReportWindow::TReportWindow(const TRect& bounds, std::string_view title, TReportCells cells)
    : TWindow(bounds, title, wnNoNumber) {
    Flags = wfClose;
    // The scroll bar on the frame's right edge, the text inside the frame.
    auto* bar = new TScrollBar(TRect(Size.X - 1, 1, Size.X, Size.Y - 1));
    // The bar is made first because the viewer is given it. In an 80-column window it stands in
    // column 79 and the text fills columns 1 to 78.
    Insert(bar);
    Viewer = new TTextViewer(TRect(1, 1, Size.X - 1, Size.Y - 1), bar);
    Insert(Viewer);
    Viewer->SetText(std::move(cells.Cells), std::move(cells.LineEnds));
    Viewer->Select();
}

void TReportWindow::HandleEvent(TEvent& event) {
    TWindow::HandleEvent(event);
    bool close = (event.What == evKeyDown && event.KeyDown.KeyCode == kbEsc) ||
                 (event.What == evCommand && event.Message.Command == cmCancel);
    // EndModal has a loop to end only while the window is modal; otherwise the event is left as it
    // is.
    if (close && (State & sfModal)) {
        EndModal(cmCancel);
        ClearEvent(event);
    }
}
