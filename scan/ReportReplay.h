// A saved report made into the cells its run showed, line by line: the header
// in the window's attribute, each character of the scanner's lines coloured by
// the report colouring of the run (TReportColorer, the same rules and the same
// state from character to character), a disk line broken after its colon as
// the run broke it, and the outcome lines in their colours.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct TReportCells {
    std::vector<uint16_t> Cells;   // character low, attribute high
    std::vector<size_t> LineEnds;  // just past each line's last cell
};

// bytes: the report file's text. colored: the "colored" environment option;
// windowAttr: the text window's attribute (the application palette's entry
// 13); programPath: the scanner path the header starts with, so that the
// command line after it is told apart (its "/m" chooses the main coding).
TReportCells ReplayReport(std::string_view bytes, bool colored, uint8_t windowAttr, std::string_view programPath);
