// The teletype colouring rules done the plain way: every keyword searched for
// in the whole line at every character. The measure TReportColorer must equal.
#pragma once
#include <cstdint>
#include <string>

#include "scan/TTeletypeDecision.h"

// Appends c to lineBuf (at most 80 characters) or empties it for a control
// character, then applies the rules in order; a later colour replaces an earlier.
TTeletypeDecision ReferenceDecide(std::string& lineBuf, uint8_t c, bool colored, bool mainCoding);
