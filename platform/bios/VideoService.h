// The video service slot (INT 10h): a replaceable handler that every video call
// goes through, and the platform's own service behind it, which draws teletype
// output at the screen cursor and sets the emulated video mode.
#pragma once
#include <cstdint>

using TVideoHandler = void (*)(uint8_t ah, uint8_t al);

TVideoHandler GetVideoVector();
void SetVideoVector(TVideoHandler handler);  // null puts the platform's service back

// One video call: runs the handler in the slot now.
void CallVideo(uint8_t ah, uint8_t al);

// The platform's service, the slot's default handler:
//   AH=00h set mode AL: a text mode (0 to 3, 7) clears the screen buffer and shows
//          it again; any other mode blanks the display. Bit 7 of AL keeps the
//          buffer as it is, as the BIOS did.
//   AH=0Eh teletype AL at the screen cursor: BEL rings the bell, CR, LF (scrolling
//          the whole screen at the bottom row) and BS move the cursor, every
//          other byte is written and the cursor advances, wrapping at the right edge.
// Other functions are ignored; the cursor shape is set by SetCursorShape.
void BiosVideoService(uint8_t ah, uint8_t al);

// The mode last set (without bit 7); the screen's own mode before any set.
uint8_t GetVideoMode();
