#include "scan/ReportColorer.h"

TReportColorer::TReportColorer() { State.Automaton = &TKeywordAutomaton::Report(); }

void TReportColorer::Start(bool colored, bool mainCoding) {
    State.Colored = colored;
    State.MainCoding = mainCoding;
    State.Length = 0;
    State.Match = TKeywordAutomaton::StartPosition;
    State.Matched = 0;
}

void TReportColorer::Wipe() {
    // Through a volatile pointer, so the stores are not dropped as dead.
    volatile char* p = Line;
    for (std::size_t i = 0; i < ReportLineMax; ++i) p[i] = 0;
    State.Length = 0;
    State.Match = TKeywordAutomaton::StartPosition;
    State.Matched = 0;
}
