// The cursor shape (INT 10h AH=01h): the terminal cursor shown or hidden.
#pragma once
#include <cstdint>

// CX as the BIOS took it: start scan line in CH, end line in CL. Bit 5 of the
// start line hides the cursor; any other shape shows it.
void SetCursorShape(uint16_t cx);

enum : uint16_t {
    kCursorUnderline = 0x0607,  // lines 6 and 7 of the cell
    kCursorHidden = 0x2000,
};
