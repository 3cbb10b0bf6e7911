/*
 * Fills cells that hold the character in the low byte and the attribute in the high byte.
 * Positions below 0 or from kMaxWidth on are dropped one by one, so text may start left of the
 * buffer or run past its end. Nothing is cleared between calls: later calls overwrite earlier
 * ones.
 */
#include "platform/tv/TDrawBuffer.h"

namespace {
inline void Put(uint16_t& cell, uint8_t c, uint8_t attr) {
    if (c) cell = uint16_t((cell & 0xFF00) | c);
    if (attr) cell = uint16_t((cell & 0x00FF) | (attr << 8));
}
}  // namespace

void TDrawBuffer::MoveChar(int indent, uint8_t c, uint8_t attr, int count) {
    for (int i = indent; i < indent + count && i < kMaxWidth; ++i)
        if (i >= 0) Put(Cells[i], c, attr);
}

void TDrawBuffer::MoveStr(int indent, std::string_view str, uint8_t attr) {
    for (size_t k = 0; k < str.size(); ++k) {
        int i = indent + int(k);
        if (i >= kMaxWidth) break;
        if (i < 0) continue;
        // Only attr has a keep value here; a zero byte in str is stored, unlike in MoveChar.
        Cells[i] = uint16_t((attr ? attr << 8 : Cells[i] & 0xFF00) | uint8_t(str[k]));
    }
}

void TDrawBuffer::MoveCStr(int indent, std::string_view str, TAttrPair attrs) {
    bool high = false;
    int i = indent;
    for (char ch : str) {
        // Tildes take no cell. With attrs 0x1F70, "~A~b" gives A attribute 0x1F and b 0x70, and
        // CStrLen returns 2.
        if (ch == '~') {
            high = !high;
            continue;
        }
        if (i >= kMaxWidth) break;
        if (i >= 0) {
            uint8_t attr = high ? uint8_t(attrs >> 8) : uint8_t(attrs & 0xFF);
            Cells[i] = uint16_t(attr << 8 | uint8_t(ch));
        }
        ++i;
    }
}

void TDrawBuffer::MoveBuf(int indent, const uint8_t* source, uint8_t attr, int count) {
    for (int k = 0; k < count; ++k) {
        int i = indent + k;
        if (i >= kMaxWidth) break;
        if (i >= 0) Cells[i] = uint16_t((attr ? attr << 8 : Cells[i] & 0xFF00) | source[k]);
    }
}

void TDrawBuffer::PutAttribute(int indent, uint8_t attr) {
    if (indent >= 0 && indent < kMaxWidth) Cells[indent] = uint16_t((Cells[indent] & 0xFF) | attr << 8);
}

void TDrawBuffer::PutChar(int indent, uint8_t c) {
    if (indent >= 0 && indent < kMaxWidth) Cells[indent] = uint16_t((Cells[indent] & 0xFF00) | c);
}

int CStrLen(std::string_view s) {
    int n = 0;
    for (char ch : s)
        if (ch != '~') ++n;
    return n;
}
