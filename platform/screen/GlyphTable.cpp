#include "platform/screen/GlyphTable.h"
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <climits>
#include <cwchar>
#include "platform/base/Utf8.h"
#include "platform/screen/CodePage866.h"
#include "platform/screen/TerminalInfo.h"

namespace {
// The VT100 line-drawing letter of each box-drawing byte 0xB3..0xDA (single and
// double lines alike: the alternate set has single lines only).
constexpr char kBoxAcs[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";

// The VT100 letter for a glyph outside the box range, 0 if none.
char AcsOf(uint8_t b) {
    if (b >= 0xB3 && b <= 0xDA) return kBoxAcs[b - 0xB3];
    switch (b) {
        case 0xB0:
        case 0xB1:
        case 0xB2: return 'a';  // shades
        case 0xDB:
        case 0xDC:
        case 0xDD:
        case 0xDE:
        case 0xDF:
        case 0xFE: return '0';  // blocks
        case 0x10:
        case 0x1A: return '+';  // right arrows
        case 0x11:
        case 0x1B: return ',';  // left
        case 0x18:
        case 0x1E: return '-';  // up
        case 0x19:
        case 0x1F: return '.';  // down
        case 0xF8: return 'f';  // degree
        case 0x07:
        case 0xF9:
        case 0xFA: return '~';  // bullets
        default: return 0;
    }
}

// Plain ASCII for a line, block or arrow glyph, 0 if none.
char AsciiOf(uint8_t b) {
    switch (AcsOf(b)) {
        case 'q': return b == 0xCD ? '=' : '-';
        case 'x': return '|';
        case 'l':
        case 'k':
        case 'm':
        case 'j':
        case 't':
        case 'u':
        case 'v':
        case 'w':
        case 'n': return '+';
        case 'a':
        case '0': return '#';
        case '+': return '>';
        case ',': return '<';
        case '-': return '^';
        case '.': return 'v';
        case '~': return '*';
        case 'f': return 'o';
        default: return 0;
    }
}

bool IsUtf8(locale_t loc) {
    const char* codeset = nl_langinfo_l(CODESET, loc);
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

// The locale's multibyte form of ch, "" when it has none (or only a control).
std::string InLocale(char32_t ch, locale_t loc) {
    locale_t old = uselocale(loc);
    char buf[MB_LEN_MAX];
    std::mbstate_t state{};
    size_t n = std::wcrtomb(buf, wchar_t(ch), &state);
    uselocale(old);
    if (n == size_t(-1) || n == 0) return {};
    if (n == 1 && (uint8_t(buf[0]) < 0x20 || uint8_t(buf[0]) == 0x7F)) return {};
    return std::string(buf, n);
}
}  // namespace

TGlyphTable Utf8Glyphs() {
    TGlyphTable t;
    for (int b = 0; b < 256; ++b) {
        char utf8[4];
        t[size_t(b)].assign(utf8, size_t(EncodeUtf8(Cp866ToUnicode(uint8_t(b)), utf8)));
    }
    return t;
}

TGlyphTable LocaleGlyphs(const char* localeName, const TAltCharset& acs) {
    locale_t loc = newlocale(LC_CTYPE_MASK, localeName, locale_t(0));
    if (!loc) loc = newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    if (!loc) return Utf8Glyphs();
    if (IsUtf8(loc)) {
        freelocale(loc);
        return Utf8Glyphs();
    }
    // acsc: which character this terminal takes for each VT100 letter.
    char acsMap[128] = {};
    if (!acs.On.empty())
        for (size_t i = 0; i + 1 < acs.Acsc.size(); i += 2)
            if (uint8_t(acs.Acsc[i]) < 128) acsMap[uint8_t(acs.Acsc[i])] = acs.Acsc[i + 1];

    TGlyphTable t;
    for (int b = 0; b < 256; ++b) {
        std::string& g = t[size_t(b)];
        char32_t ch = Cp866ToUnicode(uint8_t(b));
        if (b == 0 || b == 0xFF) {
            g = " ";
        } else if (b >= 0x20 && b < 0x7F) {
            g = std::string(1, char(b));
        } else if (std::string own = InLocale(ch, loc); !own.empty()) {
            g = own;
        } else if (char a = AcsOf(uint8_t(b)); a && acsMap[uint8_t(a)]) {
            g = acs.On + acsMap[uint8_t(a)] + acs.Off;
        } else if (char c = AsciiOf(uint8_t(b))) {
            g = std::string(1, c);
        } else {
            g = "?";
        }
    }
    freelocale(loc);
    return t;
}

TGlyphTable TerminalGlyphs() {
    TAltCharset acs{TerminalInfo::String("acsc"), TerminalInfo::String("smacs"), TerminalInfo::String("rmacs")};
    if (acs.Off.empty()) acs.On.clear();  // a set that cannot be left is not used
    // Terminals that must be told first which set the switch selects (enacs)
    // are told with every switch: no state to lose across a reset.
    else
        acs.On = TerminalInfo::String("enacs") + acs.On;
    return LocaleGlyphs("", acs);
}
