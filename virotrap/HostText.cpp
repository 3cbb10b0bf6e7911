#include "virotrap/HostText.h"
#include <langinfo.h>
#include <locale.h>
#include <wchar.h>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// The length (1 to 4) of the valid UTF-8 sequence at s[i] and its code point,
// or 0.
size_t Decode(const std::string& s, size_t i, uint32_t& cp) {
    unsigned char c = s[i];
    size_t n;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, cp = c & 0x07;
    else
        return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = s[i + k];
        if ((d & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (d & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return n;
}

// Characters shown as their bytes: C1 controls, and the invisible ones that
// reorder a line or hide in a name (bidirectional marks, embeddings, overrides
// and isolates; zero-width spaces and joiners; line and paragraph separators).
bool Escaped(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x2069) ||
           cp == 0xFEFF;
}

// The widths of a UTF-8 terminal: the user's locale when it is UTF-8, else
// C.UTF-8 (the report is UTF-8 whatever the locale). Kept to the threads
// that measure, so libclamav's character classes stay those of the C locale.
locale_t Utf8Locale() {
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "", locale_t(0));
        if (l && strcmp(nl_langinfo_l(CODESET, l), "UTF-8") != 0) {
            freelocale(l);
            l = locale_t(0);
        }
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return l;
    }();
    return locale;
}

struct TChar {
    size_t At, Bytes;
    int Width;
};

// Each character of text with its place and width.
std::vector<TChar> Characters(const std::string& text) {
    std::vector<TChar> chars;
    chars.reserve(text.size());
    locale_t utf8 = Utf8Locale();
    locale_t old = utf8 ? uselocale(utf8) : locale_t(0);
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        size_t n = Decode(text, i, cp);
        int width = 1;
        if (n == 0) {
            n = 1;
        } else if (cp >= 0x80) {
            int w = wcwidth(wchar_t(cp));
            width = w < 0 ? 1 : w;  // unassigned: one column, as terminals show it
        }
        chars.push_back({i, n, width});
        i += n;
    }
    if (utf8) uselocale(old);
    return chars;
}
}  // namespace

std::string DisplayText(const std::string& bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp = 0;
        size_t n = Decode(bytes, i, cp);
        if (n == 0 || Escaped(cp)) {
            for (size_t k = 0; k < (n ? n : 1); ++k) {
                unsigned char c = bytes[i + k];
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            }
            i += n ? n : 1;
        } else {
            out.append(bytes, i, n);
            i += n;
        }
    }
    return out;
}

size_t Columns(const std::string& text) {
    size_t n = 0;
    for (const auto& c : Characters(text)) n += size_t(c.Width);
    return n;
}

std::string FirstColumns(const std::string& text, size_t columns) {
    size_t seen = 0, end = 0;
    for (const auto& c : Characters(text)) {
        if (seen + size_t(c.Width) > columns) break;
        seen += size_t(c.Width);
        end = c.At + c.Bytes;
    }
    return text.substr(0, end);
}

std::string LastColumns(const std::string& text, size_t columns) {
    auto chars = Characters(text);
    size_t seen = 0, first = chars.size();
    while (first > 0 && seen + size_t(chars[first - 1].Width) <= columns) seen += size_t(chars[--first].Width);
    if (first > 0)
        while (first < chars.size() && chars[first].Width == 0) ++first;
    return first < chars.size() ? text.substr(chars[first].At) : std::string();
}
