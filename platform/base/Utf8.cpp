/*
 * Splits the character into six-bit groups, the lowest in the last byte: U+00E9 becomes C3 A9. No
 * terminating null is written, and the caller must pass a scalar value.
 */
#include "platform/base/Utf8.h"

int EncodeUtf8(char32_t ch, char* out) {
    if (ch < 0x80) {
        out[0] = char(ch);
        return 1;
    }
    if (ch < 0x800) {
        out[0] = char(0xC0 | (ch >> 6));
        out[1] = char(0x80 | (ch & 0x3F));
        return 2;
    }
    if (ch < 0x10000) {
        out[0] = char(0xE0 | (ch >> 12));
        out[1] = char(0x80 | ((ch >> 6) & 0x3F));
        out[2] = char(0x80 | (ch & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (ch >> 18));
    out[1] = char(0x80 | ((ch >> 12) & 0x3F));
    out[2] = char(0x80 | ((ch >> 6) & 0x3F));
    out[3] = char(0x80 | (ch & 0x3F));
    return 4;
}
