/*
 * Cuts and pads text on the rule that one byte is one column, so host names must go through
 * ShownText before they are fitted. FitLeft and FitRows share CutLeft, which drops the start of
 * the text; FitRight drops the end.
 */
#include "app/ListText.h"
#include <algorithm>
#include "platform/dos/HostNames.h"

namespace {
constexpr std::string_view kMore = "...";

std::string CutLeft(std::string_view text, size_t width) {
    if (text.size() <= width) return std::string(text);
    // Three columns or fewer leave no room for dots and text: "abcdefgh" gives "...fgh" in 6
    // columns but "fgh" in 3.
    if (width <= kMore.size()) return std::string(text.substr(text.size() - width));
    return std::string(kMore) + std::string(text.substr(text.size() - (width - kMore.size())));
}
}  // namespace

std::string ShownText(std::string_view host) {
    std::string text = HostToText(host);
    for (char& c : text)
        if (uint8_t(c) < 0x20 || c == 0x7F) c = kNameReplacement;
    return text;
}

std::string FitRight(std::string_view text, int width) {
    size_t w = size_t(std::max(width, 0));
    std::string out;
    if (text.size() <= w)
        out = std::string(text);
    else if (w <= kMore.size())
        out = std::string(text.substr(0, w));
    else
        out = std::string(text.substr(0, w - kMore.size())) + std::string(kMore);
    out.resize(w, ' ');
    return out;
}

std::string FitLeft(std::string_view text, int width) {
    std::string out = CutLeft(text, size_t(std::max(width, 0)));
    out.resize(size_t(std::max(width, 0)), ' ');
    return out;
}

std::string FitRows(std::string_view text, int width, int rows) {
    if (width <= 0 || rows <= 0) return {};
    std::string whole = CutLeft(text, size_t(width) * size_t(rows));
    std::string out;
    // With width 10 and 2 rows, 25 characters are first cut to "..." and the last 17, then split
    // into 10, CR, 10. No CR follows the last row.
    for (size_t at = 0; at < whole.size(); at += size_t(width)) {
        if (at) out += '\r';
        out += whole.substr(at, size_t(width));
    }
    return out;
}
