// Switches to actions on the real virotrap: which findings are made and what
// becomes of the files.
#include <cstring>
#include "ScannerFixture.h"

namespace {
using namespace scannertest;

TEST_F(TScannerTest, SwitchesToActions) {
    struct TOutcome {
        const char* Line;  // null: not found
        bool Stays;
    };
    struct {
        std::vector<std::string> Switches;
        TOutcome Eicar, Broken, Pdf;
        int Cured, Deleted;
    } cases[] = {
        // The heuristic alerts are on by default (the obfuscated PDF); the
        // broken executable needs the slow mode.
        {{"/g"}, {" - left in place", true}, {nullptr, true}, {" - damaged, left in place", true}, 0, 0},
        {{"/g", "/f"}, {" - moved to quarantine", false}, {nullptr, true}, {" - damaged, left in place", true}, 1, 0},
        {{"/g", "/s"},
         {" - left in place", true},
         {" - damaged, left in place", true},
         {" - damaged, left in place", true},
         0,
         0},
        {{"/g", "/s", "/f"},
         {" - moved to quarantine", false},
         {" - damaged, left in place", true},
         {" - damaged, left in place", true},
         1,
         0},
        {{"/g", "/s", "/x"},
         {" - left in place", true},
         {" - damaged, moved to quarantine", false},
         {" - damaged, moved to quarantine", false},
         0,
         2},
        // /x alone moves what the default heuristics find.
        {{"/x"}, {" - left in place", true}, {nullptr, true}, {" - damaged, moved to quarantine", false}, 0, 1},
        // Without /g: eicar.com by its name, the ELF file and the PDF by their content.
        {{"/s", "/f", "/x"},
         {" - moved to quarantine", false},
         {" - damaged, moved to quarantine", false},
         {" - damaged, moved to quarantine", false},
         1,
         2},
        {{"/g", "/e", "/m"}, {" - left in place", true}, {nullptr, true}, {" - damaged, left in place", true}, 0, 0},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& s : c.Switches) what += s + " ";
        WriteFile(Tree + "/eicar.com", Eicar());
        WriteFile(Tree + "/broken", BrokenElf());
        WriteFile(Tree + "/odd.pdf", ObfuscatedPdf());
        std::vector<std::string> args{Tree};
        args.insert(args.end(), c.Switches.begin(), c.Switches.end());
        TRun run = Run(args);
        EXPECT_EQ(run.Exit, 1) << what;
        struct {
            const char *Name, *Finding;
            TOutcome Outcome;
        } files[] = {{"/eicar.com", "Eicar-Test-Signature.UNOFFICIAL", c.Eicar},
                     {"/broken", "Heuristics.Broken.Executable", c.Broken},
                     {"/odd.pdf", "Heuristics.PDF.ObfuscatedNameObject", c.Pdf}};
        for (const auto& f : files) {
            if (f.Outcome.Line)
                EXPECT_TRUE(run.Has("Virus (" + std::string(f.Finding) + ") " + Tree + f.Name + f.Outcome.Line))
                    << what << run.Output;
            else
                EXPECT_EQ(run.Output.find(f.Name), std::string::npos) << what;
            EXPECT_EQ(access((Tree + f.Name).c_str(), F_OK) == 0, f.Outcome.Stays) << what << f.Name;
        }
        EXPECT_TRUE(run.Has("Files cured:              " + std::to_string(c.Cured))) << what;
        EXPECT_TRUE(run.Has("Files deleted:            " + std::to_string(c.Deleted))) << what;
    }
}
}  // namespace
