// The Reports dialog (F3): the saved reports of the report folder, newest
// first, one a row (when the run started, its target, its outcome), the whole
// header line of the focused one under the list. Enter, a double click or View
// opens the report in a window over the desktop; Esc there comes back here.
#pragma once
#include <string>
#include <vector>
#include "app/TListDialog.h"
#include "scan/TReportFolder.h"

class TReportsDialog : public TListDialog {
public:
    enum : uint16_t { cmView = 6201 };

    // folder: the report folder; programPath: the scanner path the headers
    // start with; colored and windowAttr: how the run would colour it now.
    TReportsDialog(std::string folder, std::string programPath, bool colored, uint8_t windowAttr);

    void Reload();
    // Opens the focused report; true when it was shown.
    bool View();

    std::string DetailOf(int item) override;
    void Chosen(int item) override;
    void HandleEvent(TEvent& event) override;

private:
    std::string folderPath_;
    std::string programPath_;
    bool colored_;
    uint8_t windowAttr_;
    TReportFolder folder_;
    std::vector<TReportSummary> reports_;  // newest first
};

// Runs the dialog over the user's report folder.
void ShowReports(const std::string& programPath, bool colored);
