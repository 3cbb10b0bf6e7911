// A saved report of any bytes read back: its outcome, its target and its cells
// for the viewer. Nothing may crash, the line ends must run in order within
// the cells, and only printable characters become cells. The first byte picks
// the colouring.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scan/ReportEnding.h"
#include "scan/TReportFolder.h"
#include "scan/ReportReplay.h"
#include "scan/ReportText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool colored = (data[0] & 1) == 0;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string text = DecodeReport(bytes);
    auto lines = ReportLines(text);
    TReportEnding ending = FindEnding(lines);
    if (ending.First > lines.size() ||
        ending.First + ending.Colours.size() != (ending.Colours.empty() ? ending.First : lines.size()))
        std::abort();
    if (!lines.empty()) ReportTarget(lines[0], "VIROTRAP.EXE");
    TReportCells cells = ReplayReport(bytes, colored, 0x1E, "VIROTRAP.EXE");
    size_t last = 0;
    for (size_t end : cells.LineEnds) {
        if (end < last || end > cells.Cells.size()) std::abort();
        last = end;
    }
    for (uint16_t c : cells.Cells)
        if ((c & 0xFF) < 0x20) std::abort();
    return 0;
}
