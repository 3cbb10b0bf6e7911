/*
 * Gives the daemon engine's texts from one of two tables, filled by position in the field order of
 * TClamdTexts, and puts values into their marks.
 */
#include "scanner/ClamdTexts.h"

namespace {
const TClamdTexts english = {
    "Daemon %1 not used: %2",
    "Daemon %1 dropped: %2",
    "too large for the daemon",
    "no daemon left to check it",
    "the daemon at %1 could not check it: %2",
    "the daemon at %1 does not answer",
    "none of the %1 daemons answers",
};

const TClamdTexts russian = {
    "Демон %1 не используется: %2",
    "Демон %1 отключён: %2",
    "слишком велик для демона",
    "не осталось демона для проверки",
    "демон %1 не смог проверить: %2",
    "демон %1 не отвечает",
    "ни один из демонов (%1) не отвечает",
};
}  // namespace

const TClamdTexts& ClamdTexts(bool russian) { return russian ? ::russian : english; }

std::string ClamdFormat(const char* text, const std::string& first, const std::string& second)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        // Marks go by number, so a translation may reorder or repeat them. Inserted text is not
        // searched again, and any other percent sign is copied as it stands.
        if (p[0] == '%' && (p[1] == '1' || p[1] == '2')) {
            out += p[1] == '1' ? first : second;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}
