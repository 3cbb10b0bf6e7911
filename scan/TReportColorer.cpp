#include "scan/TReportColorer.h"

TReportColorer::TReportColorer() { state_.Automaton = &TKeywordAutomaton::Report(); }

void TReportColorer::Start(bool colored, bool mainCoding) {
    state_.Colored = colored;
    state_.MainCoding = mainCoding;
    state_.Length = 0;
    state_.Match = TKeywordAutomaton::StartPosition;
    state_.Matched = 0;
}

void TReportColorer::Wipe() {
    // Through a volatile pointer, so the stores are not dropped as dead.
    volatile char* p = line_;
    for (std::size_t i = 0; i < ReportLineMax; ++i) p[i] = 0;
    state_.Length = 0;
    state_.Match = TKeywordAutomaton::StartPosition;
    state_.Matched = 0;
}
