// Random scanner reports with a lot of scrolling, through the decoder, the video
// hook, the colouring and the text window: runs of characters (CR and LF inside
// them, the window scrolling lazily) must leave the screen cell for cell as one
// call per character does after every read, and let the same rows leave the top.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include "tests/support/THeadlessSession.h"
#include "tests/support/ScanOutputPass.h"

namespace {
// Report lines as the scanner writes them: findings, progress rewritten with CR,
// the prompt, summaries, lines wider than the window, bare LFs, UTF-8 and code
// page 866 text, an escape sequence now and then.
std::string RandomReport(std::mt19937& rng, int lines) {
    static const char* const kinds[] = {
        "C:\\DATA\\DIR%d\\FILE%d.COM  Ok\r\n",
        "C:\\DATA\\EVIL%d.EXE  Virus (EICAR-%d) found\r\n",
        "Checking disk C: ...%d %d\r\n",
        "Scanning %d%% %d\r",
        "Files checked: %d  Files infected: %d\r\n",
        " Version %d.%d\r\n",
        "Check another diskette (Y/N)%d:%d\r\n",
        "\xd0\x9f\xd1\x80\xd0\xbe\xd0\xb2\xd0\xb5\xd1\x80\xd0\xba\xd0\xb0 %d \xb0\xb1\xdb %d\n",
        "%d\x1b[1mbold\x1b[0m%d\r\n",
        "%d\tab\b\bcd%d\n",
    };
    std::string out;
    char line[256];
    for (int i = 0; i < lines; ++i) {
        const char* kind = kinds[rng() % std::size(kinds)];
        std::snprintf(line, sizeof line, kind, int(rng() % 100000), int(rng() % 1000));
        out += line;
        if (rng() % 8 == 0) out += std::string(60 + rng() % 150, char('a' + rng() % 26));  // wraps
        if (rng() % 16 == 0) out += "\r\n";
    }
    return out;
}

TEST(ReportScrolling, RunsScrollAsOneCallPerCharacter) {
    THeadlessSession session;
    std::mt19937 rng(14);
    for (int round = 0; round < 24; ++round) {
        std::string report = RandomReport(rng, 40 + int(rng() % 400));
        TScanOutputOptions o;
        o.Colored = round % 4 != 3;
        o.MainCoding = round % 5 == 1;
        o.Narrow = round % 2 == 1;
        const size_t pieces[] = {1, 7, 350, 4096, 65536};
        o.Piece = pieces[round % std::size(pieces)];
        o.KeyWaiting = round % 6 == 5;
        o.Runs = false;
        TScanOutputPass one = PassScanOutput(reinterpret_cast<const uint8_t*>(report.data()), report.size(), o);
        o.Runs = true;
        TScanOutputPass runs = PassScanOutput(reinterpret_cast<const uint8_t*>(report.data()), report.size(), o);
        EXPECT_TRUE(one.Intact) << round;
        EXPECT_TRUE(runs.Intact) << round;
        EXPECT_EQ(runs.Pieces, one.Pieces) << "round " << round << ", pieces of " << o.Piece;
        EXPECT_EQ(runs.Screen, one.Screen) << round;
        EXPECT_EQ(runs.ScrolledOut, one.ScrolledOut) << round;
        EXPECT_EQ(runs.Line, one.Line) << round;
        EXPECT_EQ(runs.Virus, one.Virus) << round;
        EXPECT_EQ(runs.Final, one.Final) << round;
    }
}
}  // namespace
