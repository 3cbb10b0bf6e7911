// The scanner's program path as the options dialog leaves it.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include "options/TextLimit.h"

constexpr std::string_view DefaultScannerPath = "VIROTRAP.EXE";

// Removes trailing blanks (leading ones stay), upper-cases ASCII letters, puts
// DefaultScannerPath in place of an empty text and appends ".EXE" to a text
// without any '.'. The result keeps at most kMaxTextLength characters: a path
// that the ".EXE" would make longer keeps the first 79 characters of the join,
// as every over-long text of the system does.
void NormaliseProgramPath(std::string& path);
