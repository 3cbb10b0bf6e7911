// Switches to actions on the real virotrap: which findings are made and what
// becomes of the files.
#include <cstring>
#include "ScannerFixture.h"

namespace {
using namespace scannertest;

TEST_F(TScannerTest, SwitchesToActions) {
    struct {
        std::vector<std::string> Switches;
        const char* EicarOutcome;   // null: not found
        const char* BrokenOutcome;  // null: not found
        bool EicarStays, BrokenStays;
        int Cured, Deleted;
    } cases[] = {
        {{"/g"}, " - left in place", nullptr, true, true, 0, 0},
        {{"/g", "/f"}, " - moved to quarantine", nullptr, false, true, 1, 0},
        {{"/g", "/s"}, " - left in place", " - damaged, left in place", true, true, 0, 0},
        {{"/g", "/s", "/f"}, " - moved to quarantine", " - damaged, left in place", false, true, 1, 0},
        {{"/g", "/s", "/x"}, " - left in place", " - damaged, moved to quarantine", true, false, 0, 1},
        {{"/s", "/f", "/x"}, nullptr, " - damaged, moved to quarantine", true, false, 0, 1},  // EICAR is text
        {{"/g", "/e", "/m"}, " - left in place", nullptr, true, true, 0, 0},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& s : c.Switches) what += s + " ";
        WriteFile(Tree + "/eicar.com", Eicar());
        WriteFile(Tree + "/broken", BrokenElf());
        std::vector<std::string> args{Tree};
        args.insert(args.end(), c.Switches.begin(), c.Switches.end());
        TRun run = Run(args);
        EXPECT_EQ(run.Exit, c.EicarOutcome || c.BrokenOutcome ? 1 : 0) << what;
        if (c.EicarOutcome)
            EXPECT_TRUE(run.Has("Virus (Eicar-Test-Signature.UNOFFICIAL) " + Tree + "/eicar.com" + c.EicarOutcome))
                << what << run.Output;
        else
            EXPECT_EQ(run.Output.find("/eicar.com"), std::string::npos) << what;
        if (c.BrokenOutcome)
            EXPECT_TRUE(run.Has("Virus (Heuristics.Broken.Executable) " + Tree + "/broken" + c.BrokenOutcome))
                << what << run.Output;
        else
            EXPECT_EQ(run.Output.find("/broken"), std::string::npos) << what;
        EXPECT_EQ(access((Tree + "/eicar.com").c_str(), F_OK) == 0, c.EicarStays) << what;
        EXPECT_EQ(access((Tree + "/broken").c_str(), F_OK) == 0, c.BrokenStays) << what;
        EXPECT_TRUE(run.Has("Files cured:              " + std::to_string(c.Cured))) << what;
        EXPECT_TRUE(run.Has("Files deleted:            " + std::to_string(c.Deleted))) << what;
    }
}
}  // namespace
