// A saved report made into the run's cells: the header as written, a disk line
// broken after its colon with its colouring going on, the outcome lines in
// their colours.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "scan/ReportReplay.h"

namespace {

struct TLine {
    std::string Text;
    std::vector<uint8_t> Attrs;
};

std::vector<TLine> Lines(const TReportCells& r) {
    std::vector<TLine> lines;
    size_t start = 0;
    for (size_t end : r.LineEnds) {
        TLine& l = lines.emplace_back();
        for (size_t i = start; i < end; ++i) {
            l.Text += char(r.Cells[i] & 0xFF);
            l.Attrs.push_back(uint8_t(r.Cells[i] >> 8));
        }
        start = end;
    }
    return lines;
}

enum : uint8_t { kYellow = 0x1E, kWhite = 0x1F, kCyan = 0x1B, kRed = 0x1C, kGreen = 0x1A };

TEST(ReportReplay, HeaderDiskLineAndOutcomeLines) {
    std::string report =
        "\nC:\\V Version 2\\VIROTRAP.EXE C: /f\n"
        "Checking disk C: /home/User\n"
        "Virus (X) /a\n"
        "\nAborted.\nViruses have been detected !\n\n";
    auto lines = Lines(ReplayReport(report, true, kYellow, "C:\\V Version 2\\VIROTRAP.EXE"));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1].Text, "C:\\V Version 2\\VIROTRAP.EXE C: /f");
    EXPECT_EQ(lines[1].Attrs, std::vector<uint8_t>(lines[1].Text.size(), kYellow));  // written, not coloured
    // Broken after the colon; the line's colouring goes on after the break.
    EXPECT_EQ(lines[2].Text, "Checking disk C:");
    EXPECT_EQ(lines[2].Attrs[0], kYellow);  // before the keyword is whole
    EXPECT_EQ(lines[2].Attrs[14], kWhite);  // upper case and the colon after it
    EXPECT_EQ(lines[2].Attrs[15], kWhite);
    EXPECT_EQ(lines[3].Text, " /home/User");
    EXPECT_EQ(lines[3].Attrs[7], kWhite);  // 'U'
    EXPECT_EQ(lines[3].Attrs[8], kYellow);
    EXPECT_EQ(lines[4].Text, "Virus (X) /a");
    EXPECT_EQ(lines[4].Attrs[0], kYellow);
    EXPECT_EQ(lines[4].Attrs[6], kRed);
    EXPECT_EQ(lines[6].Attrs, std::vector<uint8_t>(8, kCyan));  // "Aborted."
    EXPECT_EQ(lines[7].Attrs, std::vector<uint8_t>(28, kWhite));
    // The banner's digits, the main coding's colours carried over the line end.
    lines = Lines(ReplayReport("\nVT C: /m\nVirotrap Version 1.2\nVirus (X)\nnext\n\n\n", true, kYellow, "VT"));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2].Attrs[18], kGreen);
    EXPECT_EQ(lines[4].Attrs, std::vector<uint8_t>(4, kRed));
}

}  // namespace
