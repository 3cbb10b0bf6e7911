// Colours the scanner's teletype output by the keywords of its current line.
#pragma once
#include <cstdint>
#include <string_view>

#include "scan/KeywordAutomaton.h"
#include "scan/ReportKeywords.h"
#include "scan/TeletypeDecision.h"

// Keeps the current line (its first 80 printable characters) and decides, per
// character, the colour to write it in and what else the teletype handler does.
// Each character costs one table step: a rule group, once matched, stays matched
// until a control character starts a new line, and only an appended character
// can complete a keyword.
class TReportColorer {
public:
  TReportColorer();

  // Start of a run: the line is empty. colored: the "colored" environment option.
  // mainCoding: the scanner command line contains "/m"; the caller checks, and
  // the check is case-sensitive ("/M" does not count).
  void Start(bool colored, bool mainCoding);

  // c: one code page 866 byte of the report, in output order.
  [[gnu::always_inline]] TTeletypeDecision Decide(uint8_t c);

  std::string_view LineBuf() const { return {Line, Length}; }

  // Zero the line's storage, so a stopped scan leaves none of its output behind.
  void Wipe();

private:
  const TKeywordAutomaton* Automaton;
  TKeywordAutomaton::TPosition Match = TKeywordAutomaton::StartPosition;
  uint8_t Matched = 0;  // rule groups with a keyword somewhere in the line
  uint8_t Length = 0;
  bool Colored = true;
  bool MainCoding = false;
  char Line[ReportLineMax] = {};
};

// Decide runs once per character of the report, so it is inline.
namespace reportcolour {
constexpr int8_t kYellow = 14;
constexpr int8_t kWhite = 15;
constexpr int8_t kLightGreen = 10;
constexpr int8_t kLightRed = 12;
}  // namespace reportcolour

inline TTeletypeDecision TReportColorer::Decide(uint8_t c) {
  using namespace reportcolour;
  if (c < 32) {
    Length = 0;
    Match = TKeywordAutomaton::StartPosition;
    Matched = 0;
  } else if (Length < ReportLineMax) {
    Line[Length++] = static_cast<char>(c);
    Match = Automaton->Step(Match, c);
    Matched |= TKeywordAutomaton::Rules(Match);
  }

  TTeletypeDecision d;
  if (!Colored) {
    d.Colour = kYellow;
    return d;
  }
  if (!MainCoding) d.Colour = (c >= 0xB0 && c <= 0xDF) ? kWhite : kYellow;
  if (Matched == 0) return d;

  if ((Matched & rrVersion) && ((c >= '0' && c <= '9') || c == '.')) d.Colour = kLightGreen;
  if ((Matched & rrSummary) && (c >= '0' && c <= '9')) d.Colour = kWhite;
  if (Matched & rrPrompt) {
    if (c == 'Y' || c == 'N')
      d.Colour = kWhite;
    else if (c == ':')
      d.PromptColon = true;
  }
  if (Matched & rrVirus) {
    d.Colour = kLightRed;
    d.Virus = true;
  }
  if (Matched & rrDisk) {
    if ((c >= 'A' && c <= 'Z') || c == ':') d.Colour = kWhite;
    d.LineBreakAfter = c == ':';
  }
  return d;
}
