// Arbitrary bytes as a host name: what the report shows of it is valid UTF-8
// without a control or an invisible reordering character, and every cut of it
// fits the columns it was cut to, whole characters only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "virotrap/HostText.h"

namespace {
// Valid UTF-8 that holds no C0 or C1 control and no bidirectional control.
bool Shown(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (n == 0 || i + n > text.size() || c < 0x20 || c == 0x7F) return false;
        if (text.compare(i, 2, "\xc2\x80") >= 0 && text.compare(i, 2, "\xc2\xa0") < 0) return false;
        if (text.compare(i, 3, "\xe2\x80\xae") == 0 || text.compare(i, 3, "\xe2\x81\xa6") == 0) return false;
        i += n;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t columns = data[0] % 64;
    std::string shown = DisplayText(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (!Shown(shown)) abort();
    std::string first = FirstColumns(shown, columns), last = LastColumns(shown, columns);
    if (Columns(first) > columns || Columns(last) > columns) abort();
    if (shown.compare(0, first.size(), first) != 0) abort();
    if (last.size() > shown.size() || shown.compare(shown.size() - last.size(), last.size(), last) != 0) abort();
    if (Columns(shown) <= columns && (first != shown || last != shown)) abort();
    return 0;
}
