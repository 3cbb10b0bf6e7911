// The cursor shape (INT 10h AH=01h): the terminal cursor shown or hidden.
#pragma once
#include <cstdint>

// CX as the BIOS took it: start scan line in CH, end line in CL. Bit 5 of the
// start line hides the cursor (0x2000); any other shape (0x0607 underline) shows it.
void SetCursorShape(uint16_t cx);
