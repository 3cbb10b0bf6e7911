/*
 * Lists the saved reports and opens the focused one in a modal window. Reload fills reports_ from
 * the folder and builds the rows in the same order, so row numbers index reports_. View reads the
 * chosen report's text, has ReplayReport turn it into coloured cells and runs a TReportWindow over
 * the desktop until it is closed. The colours are fixed when the dialog is made and serve each
 * report opened from it.
 */
#include "app/TReportsDialog.h"
#include <algorithm>
#include "app/ListText.h"
#include "app/TReportWindow.h"
#include "platform/tv/Commands.h"
#include "platform/tv/MessageBox.h"
#include "platform/tv/TButton.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TListBox.h"
#include "platform/tv/TProgram.h"
#include "scan/TReportFile.h"
#include "scan/ReportReplay.h"
#include "scan/TScanJob.h"

namespace {
constexpr int kStartedWidth = 19, kGap = 2;
const std::string kGapText(kGap, ' ');
// The outcome is appended to a row without cutting, so a text longer than this one would run past
// the row's width.
const int kOutcomeWidth = int(OutcomeText(TReportOutcome::Viruses).size());
}  // namespace

TReportsDialog::TReportsDialog(std::string folder, std::string programPath, bool colored, uint8_t windowAttr)
    : TListDialog("Reports", {{"~V~iew", cmView, bfDefault}, {"Close", cmCancel, bfNormal}}),
      folderPath_(std::move(folder)),
      programPath_(std::move(programPath)),
      colored_(colored),
      windowAttr_(windowAttr) {
    Reload();
}

void TReportsDialog::Reload() {
    std::string reason;
    // Emptied first, so a folder that can't be opened shows the reason in an empty list and not
    // the rows of an earlier read.
    reports_.clear();
    if (folder_.Open(folderPath_, reason)) reports_ = folder_.List();
    // With 71 characters to a row, the start time and the two gaps take 23, and target and outcome
    // share the other 48.
    int targetWidth = std::max(RowWidth() - kStartedWidth - kOutcomeWidth - 2 * kGap, 0);
    std::vector<std::string> rows;
    for (const auto& r : reports_)
        rows.push_back(FitRight(r.Started, kStartedWidth) + kGapText +
                       FitLeft(ReportTarget(r.Header, programPath_), targetWidth) + kGapText +
                       std::string(OutcomeText(r.Outcome)));
    std::string columns = FitRight("Started", kStartedWidth + kGap) + FitRight("Target", targetWidth + kGap) +
                          "Outcome";
    SetRows(std::move(rows), columns,
            reason.empty() ? "No report has been kept yet." : "The reports cannot be read: " + ShownText(reason));
}

std::string TReportsDialog::DetailOf(int item) {
    return size_t(item) < reports_.size() ? reports_[size_t(item)].Header : "";
}

bool TReportsDialog::View() {
    int item = List->Focused;
    // A negative focus turns into a huge size_t and fails the same test as one past the end.
    if (List->Range <= 0 || size_t(item) >= reports_.size() || !TProgram::DeskTop) return false;
    // A reference into reports_, which Reload replaces; the failure branch returns right after
    // Reload for that reason.
    const TReportSummary& r = reports_[size_t(item)];
    std::string text, reason;
    if (!folder_.ReadText(r.Name, text, reason)) {
        MessageBox("The report was not read:\r" + ShownText(reason), mfError | mfOKButton);
        // The folder may have changed since the list was made, so it is read again.
        Reload();
        return false;
    }
    TReportCells cells = ReplayReport(text, colored_, windowAttr_, programPath_);
    // The cells now hold the report. The text is released before the modal loop, so that a large
    // report doesn't stay in memory twice while the window is open.
    text.clear();
    text.shrink_to_fit();
    auto* window = new (std::nothrow)
        TReportWindow(TProgram::DeskTop->GetExtent(), "Report " + r.Started, std::move(cells));
    if (!window) return false;
    // Returns only when the window has ended its modal state; the window still belongs to this
    // method, which deletes it.
    TProgram::DeskTop->ExecView(window);
    delete window;
    return true;
}

void TReportsDialog::Chosen(int) { View(); }

void TReportsDialog::HandleEvent(TEvent& event) {
    TListDialog::HandleEvent(event);
    // Comes after the base class, which handles the list's broadcasts and passes a double click to
    // Chosen; both ways end in View.
    if (event.What == evCommand && event.Message.Command == cmView) {
        ClearEvent(event);
        View();
    }
}

void ShowReports(const std::string& programPath, bool colored) {
    TProgram* app = TProgram::Application;
    if (!app) return;
    // GetColor returns a pair of attributes; the low byte is the one for normal text.
    uint8_t windowAttr = uint8_t(app->GetColor(kTextWindowColor) & 0xFF);
    auto* dialog = new (std::nothrow) TReportsDialog(TReportFile::DefaultFolder(), programPath, colored, windowAttr);
    app->ExecuteDialog(dialog, nullptr);
}
