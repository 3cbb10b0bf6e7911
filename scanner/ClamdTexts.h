// The daemon engine's own report texts, in the report's two languages. "%1" and
// "%2" stand for the daemon's address and a reason (or a count).
#pragma once
#include <string>

struct TClamdTexts {
    const char* NotUsed;       // %1 address, %2 reason
    const char* Dropped;       // %1 address, %2 reason
    const char* TooLarge;
    const char* NoDaemonLeft;
    const char* CouldNotCheck; // %1 address, %2 the daemon's message
    const char* DoesNotAnswer; // %1 address
    const char* NoneAnswers;   // %1 how many
};

const TClamdTexts& ClamdTexts(bool russian);

// text with %1 and %2 replaced.
std::string ClamdFormat(const char* text, const std::string& first, const std::string& second = "");
