// Report colouring: the one-step matcher must decide every character exactly as
// the plain reference does. The first byte picks the mode, the rest is the report.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scan/TReportColorer.h"
#include "scan/ReportColorerReference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool colored = (data[0] & 1) == 0;
    const bool mainCoding = (data[0] & 2) != 0;
    TReportColorer colorer;
    colorer.Start(colored, mainCoding);
    std::string line;
    for (size_t i = 1; i < size; ++i) {
        TTeletypeDecision fast = colorer.Decide(data[i]);
        TTeletypeDecision slow = ReferenceDecide(line, data[i], colored, mainCoding);
        if (fast != slow || colorer.LineBuf() != line) std::abort();
    }
    colorer.Wipe();
    if (!colorer.LineBuf().empty()) std::abort();
    return 0;
}
