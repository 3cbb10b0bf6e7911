// A saved report's text as the run had it: its bytes (UTF-8, as the report file
// keeps them) turned into the characters the text window was given, its lines,
// and its header line (the scanner's path, a blank, the command line).
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The bytes through the same decoder as the scanner's output on its way to the
// window: code page 866 characters, line ends kept.
std::string DecodeReport(std::string_view bytes);

// The lines of a text, without their line ends; the line end that closes the
// last line makes no line of its own.
std::vector<std::string_view> ReportLines(std::string_view text);

// The command line in a header: what follows programPath and a blank when the
// header starts so, else what follows the first blank.
std::string_view CommandLineOf(std::string_view header, std::string_view programPath);
