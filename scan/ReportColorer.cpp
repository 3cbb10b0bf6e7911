#include "scan/ReportColorer.h"

namespace {

constexpr int8_t Yellow = 14;
constexpr int8_t White = 15;
constexpr int8_t LightGreen = 10;
constexpr int8_t LightRed = 12;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

TReportColorer::TReportColorer() : Automaton(&TKeywordAutomaton::Report()) {}

void TReportColorer::Start(bool colored, bool mainCoding) {
  Colored = colored;
  MainCoding = mainCoding;
  Length = 0;
  Match = TKeywordAutomaton::StartPosition;
  Matched = 0;
}

TTeletypeDecision TReportColorer::Decide(uint8_t c) {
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
    d.Colour = Yellow;
    return d;
  }
  if (!MainCoding) d.Colour = (c >= 0xB0 && c <= 0xDF) ? White : Yellow;
  if (Matched == 0) return d;

  if ((Matched & rrVersion) && (IsDigit(c) || c == '.')) d.Colour = LightGreen;
  if ((Matched & rrSummary) && IsDigit(c)) d.Colour = White;
  if (Matched & rrPrompt) {
    if (c == 'Y' || c == 'N')
      d.Colour = White;
    else if (c == ':')
      d.PromptColon = true;
  }
  if (Matched & rrVirus) {
    d.Colour = LightRed;
    d.Virus = true;
  }
  if (Matched & rrDisk) {
    if ((c >= 'A' && c <= 'Z') || c == ':') d.Colour = White;
    d.LineBreakAfter = c == ':';
  }
  return d;
}

void TReportColorer::Wipe() {
  // Through a volatile pointer, so the stores are not dropped as dead.
  volatile char* p = Line;
  for (std::size_t i = 0; i < ReportLineMax; ++i) p[i] = 0;
  Length = 0;
  Match = TKeywordAutomaton::StartPosition;
  Matched = 0;
}
