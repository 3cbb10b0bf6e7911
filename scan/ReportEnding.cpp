#include "scan/ReportEnding.h"

using namespace reportend;

std::string_view OutcomeText(TReportOutcome outcome) {
    switch (outcome) {
        case TReportOutcome::Viruses: return kVirusesDetected;
        case TReportOutcome::Aborted: return kAborted;
        case TReportOutcome::Clean: return "No viruses found";
        case TReportOutcome::Error: return "Error";
        default: return "Unknown";
    }
}

TReportEnding FindEnding(const std::vector<std::string_view>& lines) {
    TReportEnding ending;
    size_t n = lines.size();
    ending.First = n;
    // The last line end makes an empty line; without it the run never ended.
    if (n == 0 || !lines[n - 1].empty()) return ending;
    size_t i = n - 1;  // lines before i are still to be read
    bool virus = false, stopped = false, skipped = false, failed = false;
    if (i > 0 && lines[i - 1] == kVirusesDetected) {
        virus = true;
        --i;
    }
    size_t colouredTo = i;  // lines from i to colouredTo are light cyan
    if (i > 0 && (lines[i - 1] == kAborted || lines[i - 1] == kAdvertSkipped)) {
        stopped = lines[i - 1] == kAborted;
        skipped = !stopped;
        --i;
    } else if (i > 0 && lines[i - 1] == kOutOfMemory) {
        failed = true;
        --i;
    } else if (i > 1 && lines[i - 2].substr(0, kErrorLoading.size()) == kErrorLoading) {
        failed = true;
        i -= 2;
    }
    // The first line end of the ending, when the scanner's last line had its own.
    bool emptyLine = i > 0 && lines[i - 1].empty();
    if (emptyLine) --i;
    if (virus)
        ending.Outcome = TReportOutcome::Viruses;
    else if (failed)
        ending.Outcome = TReportOutcome::Error;
    else if (stopped)
        ending.Outcome = TReportOutcome::Aborted;
    else if (skipped || emptyLine)  // a skipped advertisement ends a scan that has run its course
        ending.Outcome = TReportOutcome::Clean;
    else
        return ending;  // cut short: the last line is the scanner's
    ending.First = i;
    for (size_t k = i; k < n; ++k) ending.Colours.push_back(k < colouredTo ? kStopColour : kVirusColour);
    return ending;
}
