#include "platform/dos/HostNames.h"
#include <map>
#include "platform/base/Utf8.h"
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
        // A byte that is no part of a character is one replacement of its own.
        TUtf8Char c = Utf8CharAt(host, i);
        int byte = c.Kind == TUtf8Char::kValid ? UnicodeToCp866(c.Char) : -1;
        if (byte < 0) {
            text += kNameReplacement;
            lost = true;
        } else {
            text += char(byte);
        }
        i += c.Kind == TUtf8Char::kValid ? c.Length : 1;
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
