#include "platform/dos/HostNames.h"
#include <map>
#include "platform/screen/CodePage866.h"

namespace {
struct THostName {
    std::string Host;
    bool Ambiguous = false;
};

// Texts that lost characters on the way in, with the host names they came from.
std::map<std::string, THostName, std::less<>>& Remembered() {
    static std::map<std::string, THostName, std::less<>> names;
    return names;
}

// Length of the UTF-8 character at s[i] and its value; 0 when s[i] starts none.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& ch) {
    uint8_t lead = uint8_t(s[i]);
    size_t need;
    uint8_t lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        ch = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        ch = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        ch = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return 0;
        uint8_t c = uint8_t(s[i + k]);
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 0;
        ch = ch << 6 | (c & 0x3F);
    }
    return need + 1;
}

void AppendAsHost(std::string_view text, std::string& host) {
    for (char c : text) {
        uint8_t b = uint8_t(c);
        if (b < 0x80) {
            host += c;
        } else {
            char utf8[4];
            host.append(utf8, size_t(EncodeUtf8(Cp866ToUnicode(b), utf8)));
        }
    }
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

std::string HostToText(std::string_view host) {
    std::string text;
    text.reserve(host.size());
    bool lost = false;
    for (size_t i = 0; i < host.size();) {
        uint8_t b = uint8_t(host[i]);
        if (b < 0x80) {
            text += char(b);
            ++i;
            continue;
        }
        char32_t ch = 0;
        size_t len = DecodeUtf8(host, i, ch);
        int byte = len ? UnicodeToCp866(ch) : -1;
        if (byte < 0) {
            text += kNameReplacement;
            lost = true;
        } else {
            text += char(byte);
        }
        i += len ? len : 1;
    }
    if (lost) {
        auto [it, added] = Remembered().try_emplace(text, THostName{std::string(host)});
        if (!added && it->second.Host != host) it->second.Ambiguous = true;
    }
    return text;
}

bool TextToHost(std::string_view text, std::string& host) {
    host.clear();
    // The longest remembered name that is the whole text or a folder of it.
    const auto& names = Remembered();
    size_t kept = 0;
    const THostName* from = nullptr;
    for (auto it = names.begin(); it != names.end(); ++it) {
        const std::string& t = it->first;
        if (t.size() <= kept || text.substr(0, t.size()) != t) continue;
        if (t.size() < text.size() && !IsSeparator(text[t.size()]) && !IsSeparator(t.back())) continue;
        kept = t.size();
        from = &it->second;
    }
    if (from) {
        if (from->Ambiguous) return false;
        host = from->Host;
    }
    AppendAsHost(text.substr(kept), host);
    return true;
}
