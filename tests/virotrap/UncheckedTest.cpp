// Nothing unchecked passes as clean: a file a limit cut short, a read that
// fails (from the disk, also while the first bytes are looked at) and an
// engine error each get their line and their count.
#include <clamav.h>
#include <algorithm>
#include "ScannerFixture.h"
#include "InProcessScan.h"

namespace {
using namespace scannertest;

TEST_F(TScannerTest, LimitsCutTheCheckShort) {
    // Past the file size limit (100 MB), without taking the disk space.
    WriteFile(Tree + "/big.bin", "");
    ASSERT_EQ(truncate((Tree + "/big.bin").c_str(), 101 << 20), 0);
    // Zips nested deeper than the engine goes (17).
    ASSERT_EQ(Shell("cd " + Quote(Dir) +
                    " && echo nothing > n0.txt && zip -q n1.zip n0.txt && for i in $(seq 2 20); do"
                    " zip -q n$i.zip n$((i - 1)).zip; done && mv n20.zip " +
                    Quote(Tree + "/deep.zip")),
              0);
    WriteFile(Tree + "/clean.com", "just words\n");
    struct {
        std::vector<std::string> Switches;
        std::vector<std::string> NotWhole;
        int Exit;
    } cases[] = {
        {{}, {"(file size limit 100 MB): " + Tree + "/big.bin", "(nesting limit 17): " + Tree + "/deep.zip"}, 0},
        {{"/g", "/l"},
         {"(предел размера файла 100 МБ): " + Tree + "/big.bin", "(предел вложенности 17): " + Tree + "/deep.zip"},
         0},
        {{"/s"}, {}, 0},  // the slow mode's limits hold both
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{Tree};
        args.insert(args.end(), c.Switches.begin(), c.Switches.end());
        TRun run = Run(args);
        bool russian = c.Switches.size() > 1;
        EXPECT_EQ(run.Exit, c.Exit) << run.Output;
        auto lines = run.Lines();
        const std::string start = russian ? "Проверен не целиком " : "Not checked whole ";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](auto& l) { return l.rfind(start, 0) == 0; }),
                  long(c.NotWhole.size()))
            << run.Output;
        for (const auto& line : c.NotWhole) EXPECT_TRUE(run.Has(start + line)) << line << "\n" << run.Output;
        if (!c.NotWhole.empty()) {
            EXPECT_TRUE(run.Has(std::string(russian ? "Проверено частично:" : "Not checked whole: ") + "       2"))
                << run.Output;
        }
        EXPECT_TRUE(run.Has(std::string(russian ? "Проверено файлов: " : "Files checked:    ") + "        3"))
            << run.Output;
        EXPECT_EQ(run.Output.find("Virus ("), std::string::npos) << run.Output;
    }
}

// A disk's read error, injected by a preloaded library: each failing file has
// its "Cannot read" line and is counted; the engine's own message about the
// read is not shown besides.
TEST_F(TScannerTest, ReadErrorsAreNeverClean) {
    WriteFile(Tree + "/failing.com", Eicar());                         // read whole, by its name
    WriteFile(Tree + "/failing-head", "MZ" + std::string(5000, 'x'));  // its first bytes looked at without /g
    // Read into the shared pool, or seen through a scan process's window.
    WriteFile(Tree + "/failing-large.bin", "MZ" + std::string(6 << 20, 'x'));
    // Larger than the pool holds: read as the engine asks, or through the
    // window (sparse, no disk taken).
    WriteFile(Tree + "/failing-huge.bin", "MZ");
    ASSERT_EQ(truncate((Tree + "/failing-huge.bin").c_str(), 70 << 20), 0);
    WriteFile(Tree + "/fine.com", "nothing\n");
    Env = {"LD_PRELOAD=" EIO_SHIM_PATH, "VT_EIO_NAME=/failing", "ASAN_OPTIONS=" + AsanOptionsWithPreload()};
    SplitErrors = true;
    auto cannot = [&](const std::string& name) { return "Cannot read " + Tree + name + ": Input/output error"; };
    struct {
        std::vector<std::string> Switches;
        const char* After;  // the reads that fail start here
        std::vector<std::string> Failing;
        int Checked, Exit;
    } cases[] = {
        {{}, "0", {"/failing.com", "/failing-head", "/failing-large.bin", "/failing-huge.bin"}, 1, 2},
        {{"/g"}, "0", {"/failing.com", "/failing-head", "/failing-large.bin", "/failing-huge.bin"}, 1, 2},
        // Past the first megabyte: only the large files are read that far; the
        // test file in failing.com is found, and a finding sets the exit code.
        {{"/g"}, "1048576", {"/failing-large.bin", "/failing-huge.bin"}, 3, 1},
    };
    for (const auto& c : cases) {
        Env.resize(3);
        Env.push_back(std::string("VT_EIO_AFTER=") + c.After);
        std::vector<std::string> args{Tree};
        args.insert(args.end(), c.Switches.begin(), c.Switches.end());
        TRun run = Run(args);
        EXPECT_EQ(run.Exit, c.Exit) << run.Output << run.Errors;
        for (const auto& f : c.Failing) EXPECT_TRUE(run.Has(cannot(f))) << f << "\n" << run.Output;
        EXPECT_TRUE(run.Has("Read errors:              " + std::to_string(c.Failing.size()))) << run.Output;
        EXPECT_TRUE(run.Has("Files checked:            " + std::to_string(c.Checked))) << run.Output;
        EXPECT_EQ(run.Errors, "") << run.Errors;
    }
}

// Any engine result other than clean or a finding is a read error: forced
// here through the engine's scan function.
cl_error_t FailOnDoomed(cl_fmap_t* map, const char* name, const char** virname, unsigned long* scanned,
                        const cl_engine* engine, cl_scan_options* options, void* context) {
    if (name && strstr(name, "doomed")) return CL_EMEM;
    return cl_scanmap_callback(map, name, virname, scanned, engine, options, context);
}

// libclamav answers clean for a file it never looked at when it cannot make
// its per-scan folder (a full memory file system, a removed folder): forced
// here by a scan function that answers so. Such a file is a read error; a
// file too small to look at (up to 5 bytes) and a file the engine's cache
// knows stay clean.
cl_error_t NeverLooksAtUnlooked(cl_fmap_t* map, const char* name, const char** virname, unsigned long* scanned,
                                const cl_engine* engine, cl_scan_options* options, void* context) {
    if (name && strstr(name, "unlooked")) return CL_CLEAN;
    return cl_scanmap_callback(map, name, virname, scanned, engine, options, context);
}

TEST_F(TScannerTest, AFileTheEngineNeverLookedAtIsNotClean) {
    WriteFile(Tree + "/unlooked.com", "nothing at all here\n");
    WriteFile(Tree + "/unlooked-tiny", "MZ");
    WriteFile(Tree + "/first", "the same words twice\n");
    WriteFile(Tree + "/second", "the same words twice\n");
    auto [counts, written] = ScanInProcess(Tree, Database, Dir, Data, NeverLooksAtUnlooked, true);
    EXPECT_EQ(counts.ReadErrors, 1u);
    EXPECT_EQ(counts.Checked, 3u);
    EXPECT_TRUE(written.Has("Cannot read " + Tree + "/unlooked.com: " + cl_strerror(CL_ETMPDIR))) << written.Output;
}

TEST_F(TScannerTest, EngineErrorIsAReadError) {
    WriteFile(Tree + "/doomed.com", "nothing\n");
    WriteFile(Tree + "/eicar.com", Eicar());
    WriteFile(Tree + "/fine.com", "nothing\n");
    auto [counts, written] = ScanInProcess(Tree, Database, Dir, Data, FailOnDoomed, false);
    EXPECT_EQ(counts.ReadErrors, 1u);
    EXPECT_EQ(counts.Checked, 2u);
    EXPECT_EQ(counts.Infected, 1u);
    EXPECT_TRUE(written.Has("Cannot read " + Tree + "/doomed.com: " + cl_strerror(CL_EMEM))) << written.Output;
}
}  // namespace
