/*
 * Decides how one report character is shown by searching the line so far for the keywords of each
 * rule group. The line is the caller's string, which must be passed again for the next character,
 * as nothing else is kept between calls.
 */
#include "scan/ReportColorerReference.h"

#include "platform/bios/TextColors.h"
#include "scan/ReportKeywords.h"

namespace {

bool LineHasRule(const std::string& line, uint8_t rule) {
    for (const TReportKeyword& k : ReportKeywords)
        if (k.Rule == rule && line.find(k.Text) != std::string::npos) return true;
    return false;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

TTeletypeDecision ReferenceDecide(std::string& lineBuf, uint8_t c, bool colored, bool mainCoding) {
    if (c < 32)
        lineBuf.clear();
    else if (lineBuf.size() < ReportLineMax)
        lineBuf.push_back(static_cast<char>(c));

    TTeletypeDecision d;
    if (!colored) {
        d.Colour = tcYellow;
        return d;
    }
    if (!mainCoding) d.Colour = (c >= 0xB0 && c <= 0xDF) ? tcWhite : tcYellow;
    // The line already holds c here, so a character that completes a keyword is itself coloured by
    // that rule.
    if (LineHasRule(lineBuf, rrVersion) && (IsDigit(c) || c == '.')) d.Colour = tcLightGreen;
    if (LineHasRule(lineBuf, rrSummary) && IsDigit(c)) d.Colour = tcWhite;
    if (LineHasRule(lineBuf, rrPrompt)) {
        if (c == 'Y' || c == 'N')
            d.Colour = tcWhite;
        else if (c == ':')
            d.PromptColon = true;
    }
    if (LineHasRule(lineBuf, rrVirus)) {
        d.Colour = tcLightRed;
        d.Virus = true;
    }
    // Where the virus and disk rules both match, 'A' ends up white while Virus stays true.
    if (LineHasRule(lineBuf, rrDisk)) {
        if ((c >= 'A' && c <= 'Z') || c == ':') d.Colour = tcWhite;
        if (c == ':') d.LineBreakAfter = true;
    }
    return d;
}
