#include "platform/screen/AnsiAttributes.h"

namespace {
// DOS colour order (black blue green cyan red magenta brown grey) to ANSI's.
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

TColorDepth ColorDepthFor(int colors) {
    if (colors >= 16) return TColorDepth::Sixteen;
    if (colors >= 8) return TColorDepth::Eight;
    return TColorDepth::Mono;
}

std::string AttrToSgr(uint8_t attr, TColorDepth depth) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    bool blink = (attr & 0x80) != 0;
    std::string s = "\x1b[0";
    switch (depth) {
        case TColorDepth::Sixteen:
            s += ';' + std::to_string(fg < 8 ? 30 + kAnsiColor[fg] : 90 + kAnsiColor[fg - 8]);
            s += ';' + std::to_string(blink ? 100 + kAnsiColor[bg] : 40 + kAnsiColor[bg]);
            break;
        case TColorDepth::Eight:
            if (fg & 0x08) s += ";1";
            s += ';' + std::to_string(30 + kAnsiColor[fg & 0x07]);
            s += ';' + std::to_string(40 + kAnsiColor[bg]);
            break;
        case TColorDepth::Mono:
            // A light background is the highlight (reverse); blue on black is the
            // underlined attribute; the intensity bit is bold. Blink is not shown.
            if (fg & 0x08) s += ";1";
            if (bg == 7)
                s += ";7";
            else if ((fg & 0x07) == 1 && bg == 0)
                s += ";4";
            break;
    }
    s += 'm';
    return s;
}
