// Code page 866: the byte of each screen cell and the Unicode character it shows.
#pragma once
#include <cstdint>

// The character a code page 866 byte shows on screen; bytes 0x00..0x1F and 0x7F
// are the classic glyphs of the text-mode character set, 0x00 a blank.
char32_t Cp866ToUnicode(uint8_t byte);

// The code page 866 byte 0x80..0xFF that shows this character, or -1 when the
// code page has none there (ASCII is not looked up: it is its own byte).
int UnicodeToCp866(char32_t ch);

// What a character that code page 866 lacks becomes in a text: visible, never dropped.
constexpr char kCp866Replacement = '?';
