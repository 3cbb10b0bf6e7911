// The video service slot (INT 10h): a replaceable handler that every video call
// goes through, and the platform's own service behind it, which draws teletype
// output at the screen cursor and sets the emulated video mode.
#pragma once
#include <cstddef>
#include <cstdint>

using TVideoHandler = void (*)(uint8_t ah, uint8_t al);
// Teletype output of a run of characters (the counterpart of the BIOS's write
// string): the same as one teletype call per character, in order, made in one
// call so that a program's output costs one call per run instead of per byte. A
// handler that ends the running program from inside stops at that character.
// It returns how many characters it took (n unless it stopped).
using TVideoStringHandler = size_t (*)(const uint8_t* s, size_t n);

TVideoHandler GetVideoVector();
void SetVideoVector(TVideoHandler handler);  // null puts the platform's service back

// One video call: runs the handler in the slot now.
void CallVideo(uint8_t ah, uint8_t al);

TVideoStringHandler GetVideoStringVector();
void SetVideoStringVector(TVideoStringHandler handler);  // null puts the platform's back
size_t CallVideoString(const uint8_t* s, size_t n);
// The platform's string service: one teletype call (CallVideo) per character.
size_t BiosVideoString(const uint8_t* s, size_t n);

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
