// The lines a run writes after the scanner's output, and what the last lines of
// a saved report say of its outcome. The run (TScanJob) writes these texts in
// these colours; a saved report is read back by the same ones.
//
// At the end of a run, in order: a line end in light cyan (an empty line when
// the scanner ended its last line itself), the failure or stop lines in light
// cyan, the virus line in white, a last line end (an empty line). A report
// whose last lines are not so was cut short: its outcome is unknown.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>
#include "platform/bios/TextColors.h"

namespace reportend {
inline constexpr std::string_view kOutOfMemory = "Out of memory.";
inline constexpr std::string_view kErrorLoading = "Error loading ";  // + the path, ".", then a line of why
inline constexpr std::string_view kAborted = "Aborted.";
inline constexpr std::string_view kAdvertSkipped = "The advertisement has been skipped.";
inline constexpr std::string_view kVirusesDetected = "Viruses have been detected !";
constexpr uint8_t kStopColour = tcLightCyan;  // a load failure or a stop
constexpr uint8_t kVirusColour = tcWhite;     // the virus line
}  // namespace reportend

enum class TReportOutcome : uint8_t { Viruses, Aborted, Clean, Error, Unknown };

// As the Reports dialog shows it: "Viruses have been detected !", "Aborted.",
// "No viruses found", "Error", "Unknown".
std::string_view OutcomeText(TReportOutcome outcome);

struct TReportEnding {
    TReportOutcome Outcome = TReportOutcome::Unknown;
    // Lines First and after are the run's own, each in its colour (Colours[i - First]).
    size_t First = 0;
    std::vector<uint8_t> Colours;
};

// lines: a report's lines in order (or its last ones), without their line ends;
// the line end that closes the last one makes no line of its own.
TReportEnding FindEnding(const std::vector<std::string_view>& lines);
