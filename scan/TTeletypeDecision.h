// What the teletype handler does with one character of the scanner's report.
#pragma once
#include <cstdint>

struct TTeletypeDecision {
    int8_t Colour = -1;           // foreground colour to set before writing c; -1: keep current
    bool PromptColon = false;     // colon of the another-diskette prompt: beep, cancel the final beep
    bool Virus = false;           // the line reports a virus
    bool LineBreakAfter = false;  // after writing c, end the line in the text window

    bool operator==(const TTeletypeDecision&) const = default;
};
