// Colours the scanner's teletype output by the keywords of its current line.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/bios/TextColors.h"
#include "scan/TKeywordAutomaton.h"
#include "scan/ReportKeywords.h"
#include "scan/TTeletypeDecision.h"

// Keeps the current line (its first 80 printable characters) and decides, per
// character, the colour to write it in and what else the teletype handler does.
// Each character costs one table step: a rule group, once matched, stays matched
// until a control character starts a new line, and only an appended character
// can complete a keyword.
class TReportColorer {
public:
    // Where the line stands: all that Decide changes besides the line's bytes. A
    // loop over a run of characters keeps a copy in registers (Take, then Put).
    struct TState {
        const TKeywordAutomaton* Automaton = nullptr;
        TKeywordAutomaton::TPosition Match = TKeywordAutomaton::StartPosition;
        uint8_t Matched = 0;  // rule groups with a keyword somewhere in the line
        uint8_t Length = 0;
        bool Colored = true;
        bool MainCoding = false;
    };

    TReportColorer();

    // Start of a run: the line is empty. colored: the "colored" environment option.
    // mainCoding: the scanner command line contains "/m"; the caller checks, and
    // the check is case-sensitive ("/M" does not count).
    void Start(bool colored, bool mainCoding);

    // c: one code page 866 byte of the report, in output order.
    [[gnu::always_inline]] TTeletypeDecision Decide(uint8_t c) { return Decide(state_, c); }
    // The same on a copy of the state taken with Take; Put gives it back.
    [[gnu::always_inline]] TTeletypeDecision Decide(TState& s, uint8_t c);
    TState Take() const { return state_; }
    void Put(const TState& s) { state_ = s; }

    std::string_view LineBuf() const { return {line_, state_.Length}; }

    // Zero the line's storage, so a stopped scan leaves none of its output behind.
    void Wipe();

private:
    TState state_;
    char line_[ReportLineMax] = {};
};

// Decide runs once per character of the report, so it is inline.
inline TTeletypeDecision TReportColorer::Decide(TState& s, uint8_t c) {
    if (c < 32) {
        s.Length = 0;
        s.Match = TKeywordAutomaton::StartPosition;
        s.Matched = 0;
    } else if (s.Length < ReportLineMax) {
        line_[s.Length++] = static_cast<char>(c);
        s.Match = s.Automaton->Step(s.Match, c);
        s.Matched |= TKeywordAutomaton::Rules(s.Match);
    }

    TTeletypeDecision d;
    if (!s.Colored) {
        d.Colour = tcYellow;
        return d;
    }
    const uint8_t matched = s.Matched;
    if (!s.MainCoding) d.Colour = (c >= 0xB0 && c <= 0xDF) ? tcWhite : tcYellow;
    if (matched == 0) return d;

    if ((matched & rrVersion) && ((c >= '0' && c <= '9') || c == '.')) d.Colour = tcLightGreen;
    if ((matched & rrSummary) && (c >= '0' && c <= '9')) d.Colour = tcWhite;
    if (matched & rrPrompt) {
        if (c == 'Y' || c == 'N')
            d.Colour = tcWhite;
        else if (c == ':')
            d.PromptColon = true;
    }
    if (matched & rrVirus) {
        d.Colour = tcLightRed;
        d.Virus = true;
    }
    if (matched & rrDisk) {
        if ((c >= 'A' && c <= 'Z') || c == ':') d.Colour = tcWhite;
        d.LineBreakAfter = c == ':';
    }
    return d;
}
