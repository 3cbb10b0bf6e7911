/*
 * Turns size limits written by a user into byte counts, and byte counts into short text for the
 * report. Both directions count in steps of 1024, but the text is rounded, so it does not parse
 * back to the same number.
 */
#include "virotrap/ByteSize.h"
#include <cstdio>
#include <limits>

// Writes bytes only on success, so a caller's default survives a refused text.
bool ParseByteSize(const std::string& text, uint64_t& bytes) {
    constexpr uint64_t most = uint64_t(std::numeric_limits<int64_t>::max());
    size_t digits = text.find_first_not_of("0123456789");
    if (digits == 0 || text.empty()) return false;
    if (digits == std::string::npos) digits = text.size();
    uint64_t unit = 1;
    if (digits < text.size()) {
        // One unit letter at most may follow the digits: "10KB" and "10 K" are both refused.
        if (text.size() - digits != 1) return false;
        switch (text[digits]) {
            case 'k':
            case 'K': unit = uint64_t(1) << 10; break;
            case 'm':
            case 'M': unit = uint64_t(1) << 20; break;
            case 'g':
            case 'G': unit = uint64_t(1) << 30; break;
            default: return false;
        }
    }
    uint64_t n = 0;
    for (size_t i = 0; i < digits; ++i) {
        uint64_t digit = uint64_t(text[i] - '0');
        // Tested before multiplying, so n never wraps. After 922337203685477580 a final 7 passes
        // and an 8 is refused.
        if (n > (most - digit) / 10) return false;
        n = n * 10 + digit;
    }
    // Dividing avoids overflow in the product: 8589934591G passes, 8589934592G does not.
    if (n > most / unit) return false;
    bytes = n * unit;
    return true;
}

std::string ShownSize(const TReportTexts& t, uint64_t bytes) {
    if (bytes < 1024) return CountOf(t.ByteCount, bytes);
    const char* units[] = {t.UnitKilobytes, t.UnitMegabytes, t.UnitGigabytes};
    double value = double(bytes) / 1024;
    size_t unit = 0;
    // 1023.7 KB shows as 1.0 MB, never as 1024 KB.
    while (value >= 1023.5 && unit + 1 < sizeof units / sizeof *units) {
        value /= 1024;
        ++unit;
    }
    char number[32];
    // From 9.95 up, one decimal would round to "10.0", so the decimal is dropped.
    snprintf(number, sizeof number, value < 9.95 ? "%.1f" : "%.0f", value);
    std::string text = number;
    if (size_t point = text.find('.'); point != std::string::npos) text.replace(point, 1, t.DecimalSign);
    return text + " " + units[unit];
}
