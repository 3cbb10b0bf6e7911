#include "virotrap/HostText.h"
#include <cstdint>

namespace {
// Length of the valid UTF-8 sequence at s[i] (1 to 4), or 0.
size_t Utf8Length(const std::string& s, size_t i) {
    unsigned char c = s[i];
    size_t n;
    uint32_t cp;
    if (c < 0x80) return 1;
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
    if (cp >= 0x80 && cp < 0xA0) return 0;  // C1 controls
    return n;
}
}  // namespace

std::string DisplayText(const std::string& bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        unsigned char c = bytes[i];
        size_t n = c < 0x20 || c == 0x7F ? 0 : Utf8Length(bytes, i);
        if (n == 0) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
        } else {
            out.append(bytes, i, n);
            i += n;
        }
    }
    return out;
}

std::string FirstColumns(const std::string& text, size_t columns) {
    size_t i = 0, seen = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen++ == columns) break;
    }
    return text.substr(0, i);
}

size_t Columns(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

std::string LastColumns(const std::string& text, size_t columns) {
    size_t total = Columns(text);
    if (total <= columns) return text;
    size_t skip = total - columns, i = 0, seen = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen++ == skip) break;
    }
    return text.substr(i);
}
