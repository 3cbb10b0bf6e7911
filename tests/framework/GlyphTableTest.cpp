/*
 * Checks the table that gives, for each code page 866 byte, the string to send a terminal to show
 * it. LocaleGlyphs builds it from a locale name and the terminal's alternate character set, and
 * the tests index the result by byte. A UTF-8 locale yields the encoded character. The C and POSIX
 * locales draw lines through the alternate set where it has the letter, and otherwise use plain
 * ASCII.
 */
#include <gtest/gtest.h>
#include <string>
#include "platform/base/Utf8.h"
#include "platform/screen/CodePage866.h"
#include "platform/screen/GlyphTable.h"

namespace {
// The letters come in pairs, a VT100 letter and then the terminal's own for it, followed by the
// strings that switch the set on and off.
const TAltCharset kVt100{"++,,--..00``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B"};
const TAltCharset kNone{};

std::string Utf8(uint8_t byte) {
    char b[4];
    return std::string(b, EncodeUtf8(Cp866ToUnicode(byte), b));
}

TEST(GlyphTable, AUtf8LocaleGetsEveryGlyphAsUtf8) {
    TGlyphTable t = LocaleGlyphs("C.UTF-8", kVt100);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(t[size_t(b)], Utf8(uint8_t(b))) << b;
    EXPECT_EQ(Utf8Glyphs(), t);
}

TEST(GlyphTable, AnAsciiLocaleDrawsLinesWithTheAlternateSetOrAscii) {
    struct {
        uint8_t Byte;
        std::string WithAcs, Without;
    } cases[] = {
        {'A', "A", "A"},
        {' ', " ", " "},
        {0x00, " ", " "},
        {0xFF, " ", " "},              // no-break space
        {0xC9, "\x1b(0l\x1b(B", "+"},  // double top left
        {0xCD, "\x1b(0q\x1b(B", "="},  // double horizontal
        {0xC4, "\x1b(0q\x1b(B", "-"},
        {0xBA, "\x1b(0x\x1b(B", "|"},
        {0xD9, "\x1b(0j\x1b(B", "+"},
        {0xCE, "\x1b(0n\x1b(B", "+"},
        {0xB0, "\x1b(0a\x1b(B", "#"},  // shade
        {0xDB, "\x1b(00\x1b(B", "#"},  // block
        {0xFE, "\x1b(00\x1b(B", "#"},  // the close icon's square
        {0x10, "\x1b(0+\x1b(B", ">"},
        {0x1F, "\x1b(0.\x1b(B", "v"},
        {0x80, "?", "?"},  // a Cyrillic letter
        {0x01, "?", "?"},  // a face
    };
    TGlyphTable acs = LocaleGlyphs("C", kVt100), ascii = LocaleGlyphs("C", kNone);
    for (const auto& c : cases) {
        EXPECT_EQ(acs[c.Byte], c.WithAcs) << int(c.Byte);
        EXPECT_EQ(ascii[c.Byte], c.Without) << int(c.Byte);
    }
    // Nothing but printable ASCII outside the alternate set's switches.
    for (int b = 0; b < 256; ++b)
        for (char ch : ascii[size_t(b)]) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << b;
}

TEST(GlyphTable, TheTerminalsOwnLettersForTheSet) {
    // A terminal whose acsc maps the VT100 letters elsewhere.
    TAltCharset odd{"lAqB", "\x0e", "\x0f"};
    // The corner 0xDA is l in VT100 letters; the pair lA turns it into A, sent between the two
    // switches.
    TGlyphTable t = LocaleGlyphs("POSIX", odd);
    EXPECT_EQ(t[0xDA],
              "\x0e"
              "A"
              "\x0f");
    EXPECT_EQ(t[0xC4],
              "\x0e"
              "B"
              "\x0f");
    EXPECT_EQ(t[0xB3], "|");  // not in its acsc
}
}  // namespace
