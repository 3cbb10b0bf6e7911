#include "virotrap/HostText.h"
#include <langinfo.h>
#include <locale.h>
#include <wchar.h>
#include <cstdint>
#include <cstring>
#include <vector>
#include "platform/base/Utf8.h"

namespace {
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
        TUtf8Char c = Utf8CharAt(text, i);
        size_t n = 1;
        int width = 1;  // a byte that is no character: one column
        if (c.Kind == TUtf8Char::kValid) {
            n = c.Length;
            int w = c.Char >= 0x80 ? wcwidth(wchar_t(c.Char)) : 1;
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
        TUtf8Char c = Utf8CharAt(bytes, i);
        // A byte that is no part of a character is shown alone, as is each byte of an escaped one.
        size_t n = c.Kind == TUtf8Char::kValid ? c.Length : 1;
        if (c.Kind != TUtf8Char::kValid || Escaped(c.Char)) {
            for (size_t k = 0; k < n; ++k) {
                unsigned char b = bytes[i + k];
                out += "\\x";
                out += hex[b >> 4];
                out += hex[b & 15];
            }
        } else {
            out.append(bytes, i, n);
        }
        i += n;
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
