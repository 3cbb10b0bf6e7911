// How a screen attribute (foreground low nibble, background bits 4-6, blink
// bit 7) is shown on an ANSI terminal with a given number of colours.
#pragma once
#include <cstdint>
#include <string>

enum class TColorDepth {
    Mono,     // no colours: normal, reverse, bold, underline
    Eight,    // 8 colours, bright foreground through bold, blink ignored
    Sixteen,  // 16 colours, blink shown as a bright background
};

// The depth for a terminfo colour count (below 8: monochrome).
TColorDepth ColorDepthFor(int colors);

// The complete SGR sequence ("\x1b[0;...m") that selects attr; it starts by
// resetting, so the terminal's state before it does not matter.
std::string AttrToSgr(uint8_t attr, TColorDepth depth);
