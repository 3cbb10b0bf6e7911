/*
 * Hides the terminal cursor when bit 5 of CH is set, as 0x2000 does, and shows it for other
 * shapes.
 */
#include "platform/bios/CursorShape.h"
#include "platform/screen/TScreen.h"

void SetCursorShape(uint16_t cx) {
    if ((cx >> 8) & 0x20)
        TScreen::HideCursor();
    else
        TScreen::ShowCursor();
}
