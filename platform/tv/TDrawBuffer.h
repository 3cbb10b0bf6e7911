// A line of cells that a view fills before writing it.
#pragma once
#include <cstdint>
#include <string_view>

using TAttrPair = uint16_t;  // normal attribute low, highlight attribute high

class TDrawBuffer {
public:
    static constexpr int kMaxWidth = 1024;

    // Fills count cells from indent with c (0: keep the character) in attr (0: keep).
    void MoveChar(int indent, uint8_t c, uint8_t attr, int count);
    // Copies the characters of str; attr 0 keeps the attributes.
    void MoveStr(int indent, std::string_view str, uint8_t attr);
    // Copies str; a tilde switches between the low and the high attribute of attrs.
    void MoveCStr(int indent, std::string_view str, TAttrPair attrs);
    // Copies count bytes as characters, in attr (0: keep).
    void MoveBuf(int indent, const uint8_t* source, uint8_t attr, int count);
    void PutAttribute(int indent, uint8_t attr);
    void PutChar(int indent, uint8_t c);

    uint16_t* Data() { return Cells; }
    const uint16_t* Data() const { return Cells; }
    uint16_t& operator[](int i) { return Cells[i]; }

    uint16_t Cells[kMaxWidth] = {};
};

// Length of a text with tilde markup, not counting the tildes.
int CStrLen(std::string_view s);
