/*
 * Finds the letter that tilde markup marks in a text and matches key events against it, folding
 * only a to z.
 */
#include "platform/tv/HotKey.h"
#include "platform/base/KeyCodes.h"

namespace {
uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }
}  // namespace

uint8_t HotKey(std::string_view text) {
    size_t p = text.find('~');
    // "~Y~es" gives 'Y'; a tilde at the very end or an empty pair "~~" gives 0.
    if (p == std::string_view::npos || p + 1 >= text.size() || text[p + 1] == '~') return 0;
    return Upper(uint8_t(text[p + 1]));
}

bool IsAltHotKey(const TKeyEvent& key, uint8_t hot) {
    if (hot == 0) return false;
    uint16_t alt = GetAltCode(hot);
    return alt != 0 && key.KeyCode == alt;
}

bool IsPlainHotKey(const TKeyEvent& key, uint8_t hot) {
    return hot != 0 && key.CharCode() != 0 && Upper(key.CharCode()) == hot;
}
