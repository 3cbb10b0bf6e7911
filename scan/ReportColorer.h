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
  TTeletypeDecision Decide(uint8_t c);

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
