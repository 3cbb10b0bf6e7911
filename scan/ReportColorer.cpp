#include "scan/ReportColorer.h"

TReportColorer::TReportColorer() : Automaton(&TKeywordAutomaton::Report()) {}

void TReportColorer::Start(bool colored, bool mainCoding) {
  Colored = colored;
  MainCoding = mainCoding;
  Length = 0;
  Match = TKeywordAutomaton::StartPosition;
  Matched = 0;
}

void TReportColorer::Wipe() {
  // Through a volatile pointer, so the stores are not dropped as dead.
  volatile char* p = Line;
  for (std::size_t i = 0; i < ReportLineMax; ++i) p[i] = 0;
  Length = 0;
  Match = TKeywordAutomaton::StartPosition;
  Matched = 0;
}
