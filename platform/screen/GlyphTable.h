// What the terminal is sent for each code page 866 byte of a cell. In a UTF-8
// locale that is the character's UTF-8 form. In any other locale it is the
// locale's own form of the character where the locale has one; line, block and
// arrow glyphs otherwise go through the terminal's alternate character set
// (terminfo acsc, smacs, rmacs) or become ASCII, and what is left shows as '?'.
#pragma once
#include <array>
#include <string>

using TGlyphTable = std::array<std::string, 256>;

// The terminal's alternate character set: acsc pairs (a VT100 line-drawing
// letter, then the character this terminal takes for it) and the strings that
// switch it on and off. Empty: the terminal has none.
struct TAltCharset {
    std::string Acsc, On, Off;
};

// Every glyph as UTF-8.
TGlyphTable Utf8Glyphs();

// The glyphs for the locale named (as setlocale takes it; "" for the one the
// environment names) on a terminal with this alternate character set.
TGlyphTable LocaleGlyphs(const char* localeName, const TAltCharset& acs);

// The glyphs for the environment's locale and the loaded terminfo entry.
TGlyphTable TerminalGlyphs();
