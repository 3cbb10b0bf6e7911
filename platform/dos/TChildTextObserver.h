// A reader of what a child program writes, as text: the characters its video
// calls are given, in the same order and no more (a stop ends both at the same
// character), each as the character it stands for, so that what the screen
// shows as '?' or a code page 866 glyph reaches the reader as itself. Escape
// sequences and mode sets are no text and never reach it.
#pragma once
#include <cstddef>
#include <cstdint>

class TChildTextObserver {
public:
    virtual ~TChildTextObserver() = default;
    // A run of printable ASCII, CR and LF.
    virtual void OnText(const uint8_t* s, size_t n) = 0;
    // Any other character: a control byte as itself, everything else as Unicode.
    virtual void OnChar(char32_t ch) = 0;
};
