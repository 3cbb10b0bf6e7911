#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/base/Utf8.h"
#include "platform/screen/CodePage866.h"
#include "scan/TReportColorer.h"
#include "scan/ReportColorerReference.h"
#include "scan/ReportKeywords.h"

namespace {

// UTF-8 text as the output decoder hands it on: each character the code page
// has becomes its byte, ASCII stays as it is.
std::string ToCp866(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        TUtf8Char c = Utf8CharAt(utf8, i);
        EXPECT_EQ(c.Kind, TUtf8Char::kValid) << "not UTF-8 at " << i;
        i += std::max<std::size_t>(c.Length, 1);
        if (c.Char < 0x80) {
            out.push_back(static_cast<char>(c.Char));
        } else {
            int byte = UnicodeToCp866(c.Char);
            EXPECT_GE(byte, 0) << "no code page 866 byte for U+" << std::hex << static_cast<uint32_t>(c.Char);
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

// Colour letters for compact expectations: one per character written.
char ColourLetter(int8_t colour) {
    switch (colour) {
        case -1: return '-';
        case 10: return 'g';
        case 12: return 'r';
        case 14: return 'y';
        case 15: return 'w';
        default: return '?';
    }
}

struct TRun {
    std::string Colours;      // one letter per character
    std::string PromptColon;  // '!' where the decision says so, '.' elsewhere
    std::string Virus;
    std::string Break;
};

TRun Feed(TReportColorer& colorer, std::string_view text) {
    TRun run;
    for (char ch : text) {
        TTeletypeDecision d = colorer.Decide(static_cast<uint8_t>(ch));
        run.Colours += ColourLetter(d.Colour);
        run.PromptColon += d.PromptColon ? '!' : '.';
        run.Virus += d.Virus ? '!' : '.';
        run.Break += d.LineBreakAfter ? '!' : '.';
    }
    return run;
}

TRun FeedFresh(std::string_view text, bool colored = true, bool mainCoding = false) {
    TReportColorer colorer;
    colorer.Start(colored, mainCoding);
    return Feed(colorer, text);
}

// One keyword per row: its rule, both languages (Russian as UTF-8) and the
// lengths in bytes that the report format gives.
struct TKeywordRow {
    uint8_t Rule;
    const char* English;
    std::size_t EnglishLength;
    const char* RussianUtf8;
    std::size_t RussianLength;
};

const TKeywordRow KeywordRows[] = {
    {rrVersion, " Version ", 9, " Версия ", 8},
    {rrSummary, "Files checked", 13, "Проверено файлов", 16},
    {rrSummary, "Files infected", 14, "Заражено файлов", 15},
    {rrSummary, "BOOTs infected", 14, "- начальных секторов", 20},
    {rrSummary, "Bad DIR entries", 15, "Следов вирусов DIR", 18},
    {rrSummary, "Files cured", 11, "Исправлено файлов", 17},
    {rrSummary, "DIR entries corrected", 21, "- строк каталогов", 17},
    {rrSummary, "Files deleted", 13, "Стерто файлов", 13},
    {rrPrompt, "Check another diskette", 22, "Обработать еще один диск", 24},
    {rrVirus, "Virus (", 7, " вирус (", 8},
    {rrDisk, "Checking disk", 13, "Проверка диска", 14},
};

// A character each rule changes, and what it becomes once the rule holds.
struct TProbe {
    char Char;
    TTeletypeDecision Matched;
};

TProbe ProbeFor(uint8_t rule) {
    switch (rule) {
        case rrVersion: return {'7', {10, false, false, false}};
        case rrSummary: return {'7', {15, false, false, false}};
        case rrPrompt: return {':', {14, true, false, false}};
        case rrVirus: return {'x', {12, false, true, false}};
        default: return {':', {15, false, false, true}};
    }
}

// Every keyword text in both forms: the table's bytes and the converted UTF-8.
std::vector<std::pair<std::string, uint8_t>> AllKeywordForms() {
    std::vector<std::pair<std::string, uint8_t>> forms;
    for (const TKeywordRow& row : KeywordRows) {
        forms.emplace_back(row.English, row.Rule);
        forms.emplace_back(ToCp866(row.RussianUtf8), row.Rule);
    }
    for (const TReportKeyword& k : ReportKeywords) forms.emplace_back(std::string(k.Text), k.Rule);
    return forms;
}

TEST(ReportColorerTest, KeywordTableHoldsEveryTextWithItsRuleAndLength) {
    ASSERT_EQ(std::size(ReportKeywords), 2 * std::size(KeywordRows));
    for (const TKeywordRow& row : KeywordRows) {
        std::string russian = ToCp866(row.RussianUtf8);
        EXPECT_EQ(std::string_view(row.English).size(), row.EnglishLength) << row.English;
        EXPECT_EQ(russian.size(), row.RussianLength) << row.RussianUtf8;
        for (const std::string& text : {std::string(row.English), russian}) {
            auto it = std::find_if(std::begin(ReportKeywords), std::end(ReportKeywords),
                                   [&](const TReportKeyword& k) { return k.Text == text; });
            ASSERT_NE(it, std::end(ReportKeywords)) << row.English;
            EXPECT_EQ(it->Rule, row.Rule) << row.English;
        }
    }
    // "еще" is written with the plain е.
    EXPECT_NE(ToCp866("еще").find('\xA5'), std::string::npos);
    EXPECT_EQ(ToCp866("еще"), "\xA5\xE9\xA5");
}

TEST(ReportColorerTest, EveryKeywordTurnsItsRuleOnForTheRestOfTheLine) {
    for (const auto& [text, rule] : AllKeywordForms()) {
        TProbe probe = ProbeFor(rule);
        TReportColorer colorer;
        colorer.Start(true, false);
        // The probe before the keyword is plain; right after it and later it is changed.
        TTeletypeDecision plain = colorer.Decide(static_cast<uint8_t>(probe.Char));
        EXPECT_EQ(plain, (TTeletypeDecision{14, false, false, false})) << text;
        for (char ch : text) colorer.Decide(static_cast<uint8_t>(ch));
        EXPECT_EQ(colorer.Decide(static_cast<uint8_t>(probe.Char)), probe.Matched) << text;
        colorer.Decide('q');
        EXPECT_EQ(colorer.Decide(static_cast<uint8_t>(probe.Char)), probe.Matched) << text;
        // A new line forgets it.
        colorer.Decide('\n');
        EXPECT_EQ(colorer.Decide(static_cast<uint8_t>(probe.Char)), plain) << text;
    }
}

TEST(ReportColorerTest, ControlCharactersEmptyTheLineAndAreNotStored) {
    for (int c = 0; c < 32; ++c) {
        TReportColorer colorer;
        colorer.Start(true, false);
        Feed(colorer, "abc");
        colorer.Decide(static_cast<uint8_t>(c));
        EXPECT_EQ(colorer.LineBuf(), "") << c;
        Feed(colorer, "de");
        EXPECT_EQ(colorer.LineBuf(), "de") << c;
    }
    // A progress line rewritten after a carriage return is matched afresh.
    EXPECT_EQ(FeedFresh("Virus (\rab").Colours, "yyyyyyryyy");
}

TEST(ReportColorerTest, LineKeepsTheFirst80Characters) {
    TReportColorer colorer;
    colorer.Start(true, false);
    std::string line;
    for (int i = 0; i < 100; ++i) line += static_cast<char>('0' + i % 10);
    Feed(colorer, line);
    EXPECT_EQ(colorer.LineBuf(), line.substr(0, 80));
    colorer.Wipe();
    EXPECT_EQ(colorer.LineBuf(), "");
}

TEST(ReportColorerTest, KeywordEndingAt80IsFoundAt81IsNot) {
    for (const auto& [text, rule] : AllKeywordForms()) {
        TProbe probe = ProbeFor(rule);
        for (std::size_t end : {std::size_t{80}, std::size_t{81}}) {
            TReportColorer colorer;
            colorer.Start(true, false);
            Feed(colorer, std::string(end - text.size(), '_') + text);
            TTeletypeDecision d = colorer.Decide(static_cast<uint8_t>(probe.Char));
            if (end == 80)
                EXPECT_EQ(d, probe.Matched) << text;
            else
                EXPECT_EQ(d, (TTeletypeDecision{14, false, false, false})) << text;
        }
    }
}

TEST(ReportColorerTest, BaseColourIsYellowWithBoxCharactersWhite) {
    TReportColorer colorer;
    colorer.Start(true, false);
    for (int c = 0; c < 256; ++c) {
        int8_t expected = (c >= 0xB0 && c <= 0xDF) ? 15 : 14;
        EXPECT_EQ(colorer.Decide(static_cast<uint8_t>(c)), (TTeletypeDecision{expected}));
    }
}

TEST(ReportColorerTest, MainCodingSetsNoBaseColour) {
    // With "/m" colours carry over from the previous character, so only the rules
    // set one. (The caller matches "/m" case-sensitively; "/M" is not main coding.)
    struct {
        const char* Text;
        const char* Colours;
    } cases[] = {
        {"ab\xB0\xDF\xC4 1.2", "---------"},
        {" Version 1.2 x", "---------ggg--"},
        {"A Virus (b", "--------rr"},
        {"Checking disk C:", "--------------ww"},
    };
    for (const auto& c : cases) EXPECT_EQ(FeedFresh(c.Text, true, true).Colours, c.Colours) << c.Text;
}

TEST(ReportColorerTest, RulesColourTheirCharacters) {
    struct {
        const char* Text;
        const char* Colours;
        const char* PromptColon;
        const char* Virus;
        const char* Break;
    } cases[] = {
        // Version: digits and full stops, anywhere after the keyword.
        {" Version 1.2 (c) 3.", "yyyyyyyyygggyyyyygg", "...................", "...................",
         "..................."},
        // Summary: digits white, other characters base.
        {"Files checked: 12.", "yyyyyyyyyyyyyyywwy", "..................", "..................", ".................."},
        // Prompt: upper-case Y/N white, lower-case not; the colon beeps.
        {"Check another diskette (Y/N) y n:", "yyyyyyyyyyyyyyyyyyyyyyyywywyyyyyy", "................................!",
         ".................................", "................................."},
        // Virus: the "(" completing it and all after are red, "Virus" itself base.
        {"Virus (Q:1)", "yyyyyyrrrrr", "...........", "......!!!!!", "..........."},
        // Disk: upper-case letters and colons white; every colon ends the line.
        {"Checking disk C: ok:", "yyyyyyyyyyyyyywwyyyw", "....................", "....................",
         "...............!...!"},
        // A later rule wins: a virus line outranks the version colour, the disk
        // rule outranks the virus colour for letters and colons.
        {" Version 1 Virus (2", "yyyyyyyyygyyyyyyyrr", "...................", ".................!!",
         "..................."},
        {"Checking disk Virus (A:b", "yyyyyyyyyyyyyywyyyyyrwwr", "........................", "....................!!!!",
         "......................!."},
    };
    for (const auto& c : cases) {
        TRun run = FeedFresh(c.Text);
        EXPECT_EQ(run.Colours, c.Colours) << c.Text;
        EXPECT_EQ(run.PromptColon, c.PromptColon) << c.Text;
        EXPECT_EQ(run.Virus, c.Virus) << c.Text;
        EXPECT_EQ(run.Break, c.Break) << c.Text;
    }
}

TEST(ReportColorerTest, PlainModeIsAllYellowWithoutFlags) {
    std::string report;
    for (const auto& [text, rule] : AllKeywordForms()) report += text + " Y 1.2 \xB3 A: (x)\r\n";
    for (bool mainCoding : {false, true}) {
        TReportColorer colorer;
        colorer.Start(false, mainCoding);
        for (char ch : report)
            ASSERT_EQ(colorer.Decide(static_cast<uint8_t>(ch)), (TTeletypeDecision{14, false, false, false}));
    }
}

// Report-like noise: keyword fragments and whole keywords, control characters,
// box characters, digits and the characters the rules look at.
class TNoise {
public:
    explicit TNoise(uint32_t seed) : Random(seed) {
        for (const TReportKeyword& k : ReportKeywords) Keywords.emplace_back(k.Text);
    }

    void Append(std::string& out) {
        static constexpr char Specials[] = ":YNyn(.0123456789 ABZ";
        static constexpr char Controls[] = "\r\n\t\b\a\x00\x1F";
        switch (Pick(12)) {
            case 0:
            case 1: out += Keywords[Pick(Keywords.size())]; break;
            case 2:
            case 3: {
                const std::string& k = Keywords[Pick(Keywords.size())];
                std::size_t from = Pick(k.size()), len = 1 + Pick(k.size() - from);
                out += k.substr(from, len);
                break;
            }
            case 4: out += Controls[Pick(sizeof Controls - 1)]; break;
            case 5: out += static_cast<char>(0xB0 + Pick(0x30)); break;
            case 6:
            case 7: out += Specials[Pick(sizeof Specials - 1)]; break;
            case 8: out += std::string(1 + Pick(70), static_cast<char>('a' + Pick(26))); break;
            default: out += static_cast<char>(Pick(256)); break;
        }
    }

private:
    std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(Random); }

    std::mt19937 Random;
    std::vector<std::string> Keywords;
};

TEST(ReportColorerTest, EqualsTheReferenceOnMillionsOfCharacters) {
    TNoise noise(20240611);
    std::string input;
    while (input.size() < 3'000'000) noise.Append(input);
    struct {
        bool Colored, MainCoding;
    } modes[] = {{true, false}, {true, true}, {false, false}};
    for (const auto& mode : modes) {
        TReportColorer colorer;
        colorer.Start(mode.Colored, mode.MainCoding);
        std::string reference;
        for (std::size_t i = 0; i < input.size(); ++i) {
            uint8_t c = static_cast<uint8_t>(input[i]);
            TTeletypeDecision fast = colorer.Decide(c);
            TTeletypeDecision slow = ReferenceDecide(reference, c, mode.Colored, mode.MainCoding);
            if (fast != slow || colorer.LineBuf() != reference)
                FAIL() << "differs at " << i << " colored=" << mode.Colored << " mainCoding=" << mode.MainCoding
                       << " line \"" << reference << "\"";
        }
    }
}

}  // namespace
