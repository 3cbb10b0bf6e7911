// The sixteen colours of text mode, by the numbers the text window's TextColor
// and TextBackground take (a background is one of the first eight), and an
// attribute made of two of them.
#pragma once
#include <cstdint>

enum TTextColor : uint8_t {
    tcBlack,
    tcBlue,
    tcGreen,
    tcCyan,
    tcRed,
    tcMagenta,
    tcBrown,
    tcLightGray,
    tcDarkGray,
    tcLightBlue,
    tcLightGreen,
    tcLightCyan,
    tcLightRed,
    tcLightMagenta,
    tcYellow,
    tcWhite,
};

constexpr uint8_t TextAttrOf(TTextColor foreground, TTextColor background) {
    return uint8_t((background & 0x07) << 4 | foreground);
}
