// The saved reports of the report folder, read through the folder's descriptor:
// what the Reports dialog lists of each (when it started, its header, its
// outcome), and the text of one for the viewer.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>
#include "scan/ReportEnding.h"

struct TReportSummary {
    std::string Name;     // the file's name in the folder
    std::string Started;  // "YYYY-MM-DD HH:MM:SS", from the name
    std::string Header;   // code page 866: the scanner's path and command line
    TReportOutcome Outcome = TReportOutcome::Unknown;
};

class TReportFolder {
public:
    // A report larger than this shows its first and its last half of it.
    static constexpr size_t kMaxText = 16u << 20;

    TReportFolder() = default;
    ~TReportFolder();
    TReportFolder(const TReportFolder&) = delete;
    TReportFolder& operator=(const TReportFolder&) = delete;

    // Opens the folder by the report file's descriptor walk (OpenOwnFolder),
    // making and changing nothing. A missing folder has no reports; false
    // (reason set) when it cannot be read or is not the user's own.
    bool Open(const std::string& path, std::string& reason);
    // Newest first.
    std::vector<TReportSummary> List() const;
    // The report's bytes; one larger than kMaxText keeps its first and last
    // lines, with a line between that tells how much is left out. False
    // (reason set) when it cannot be read.
    bool ReadText(const std::string& name, std::string& text, std::string& reason) const;

private:
    int OpenReport(const std::string& name, size_t& size) const;
    int fd_ = -1;
};

// The target a report's header names (its command line's first word), in code
// page 866; empty when it names none.
std::string ReportTarget(std::string_view header, std::string_view programPath);
