#include "scan/ReportReplay.h"
#include <string>
#include "platform/bios/TTextWindow.h"
#include "scan/TReportColorer.h"
#include "scan/ReportEnding.h"
#include "scan/ReportText.h"

namespace {
class TReplay {
public:
    TReplay(bool colored, uint8_t windowAttr, bool mainCoding) : attr_(windowAttr) {
        colorer_.Start(colored, mainCoding);
    }

    // A line the run wrote itself, in one attribute.
    void Plain(std::string_view line, uint8_t attr) {
        for (char c : line)
            if (uint8_t(c) >= 0x20) Put(uint8_t(c), attr);
        EndLine();
    }

    // A line of the scanner's: every character, the line end too, takes the
    // colouring's step, as each did on its way to the window.
    void Scanner(std::string_view line) {
        for (size_t i = 0; i < line.size(); ++i) {
            uint8_t c = uint8_t(line[i]);
            TTeletypeDecision d = colorer_.Decide(c);
            if (d.Colour >= 0) attr_ = TTextWindow::WithForeground(attr_, uint8_t(d.Colour));
            if (c >= 0x20) Put(c, attr_);
            // The run broke the line there; a break at the line's own end is that end.
            if (d.LineBreakAfter && i + 1 < line.size()) EndLine();
        }
        TTeletypeDecision d = colorer_.Decide('\n');
        if (d.Colour >= 0) attr_ = TTextWindow::WithForeground(attr_, uint8_t(d.Colour));
        EndLine();
    }

    uint8_t Attr() const { return attr_; }
    void SetAttr(uint8_t attr) { attr_ = attr; }
    TReportCells Take() { return std::move(out_); }

private:
    void Put(uint8_t c, uint8_t attr) { out_.Cells.push_back(uint16_t(attr << 8 | c)); }
    void EndLine() { out_.LineEnds.push_back(out_.Cells.size()); }

    TReportColorer colorer_;
    uint8_t attr_;
    TReportCells out_;
};
}  // namespace

TReportCells ReplayReport(std::string_view bytes, bool colored, uint8_t windowAttr, std::string_view programPath) {
    std::string text = DecodeReport(bytes);
    std::vector<std::string_view> lines = ReportLines(text);
    // The run's first line end, then the header; the outcome lines at the end.
    size_t header = lines.size() > 1 && lines[0].empty() ? 1 : 0;
    size_t first = header ? 2 : 0;
    TReportEnding ending = FindEnding(lines);
    bool mainCoding = header && CommandLineOf(lines[1], programPath).find("/m") != std::string_view::npos;
    TReplay replay(colored, windowAttr, mainCoding);
    for (size_t i = 0; i < first; ++i) replay.Plain(lines[i], windowAttr);
    for (size_t i = first; i < lines.size(); ++i) {
        if (i >= ending.First && i - ending.First < ending.Colours.size()) {
            // Only the foreground changes, as the run's TextColor did.
            replay.SetAttr(TTextWindow::WithForeground(replay.Attr(), ending.Colours[i - ending.First]));
            replay.Plain(lines[i], replay.Attr());
        } else {
            replay.Scanner(lines[i]);
        }
    }
    return replay.Take();
}
