// With the same signatures, virotrap /g finds exactly the files clamscan -r finds
// with its defaults, with the same names, on a tree of programs, archives, data
// and the harmless cases its default heuristics report, made here.
#include <map>
#include <random>
#include "ScannerFixture.h"

namespace {
using namespace scannertest;

// Maps each path to its signature name from lines of the form "PATH: NAME FOUND"; other lines are
// skipped. The search for ": " runs backwards from the tail, so a path that itself holds ": "
// stays whole. In "/t/a.com: X FOUND" (17 characters) the colon is at 8, and the name starts at 10
// with length 17 - 6 - 8 - 2 = 1.
std::map<std::string, std::string> ClamscanFindings(const std::string& output) {
    std::map<std::string, std::string> found;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        const std::string tail = " FOUND";
        if (line.size() < tail.size() || line.compare(line.size() - tail.size(), tail.size(), tail) != 0) continue;
        size_t colon = line.rfind(": ", line.size() - tail.size());
        found[line.substr(0, colon)] = line.substr(colon + 2, line.size() - tail.size() - colon - 2);
    }
    return found;
}

// Builds the same path-to-name map from "Virus (NAME) PATH - ACTION", so the two results compare
// directly. The name starts at 7, the length of "Virus (". The last " - " ends the path, so one
// inside a file name does no harm.
std::map<std::string, std::string> VirotrapFindings(const TRun& run) {
    std::map<std::string, std::string> found;
    for (const auto& line : run.Lines()) {
        if (line.rfind("Virus (", 0) != 0) continue;
        size_t close = line.find(") ");
        size_t tail = line.rfind(" - ");
        found[line.substr(close + 2, tail - close - 2)] = line.substr(7, close - 7);
    }
    return found;
}

TEST_F(TScannerTest, FindsWhatClamscanFinds) {
    if (Shell("command -v clamscan >/dev/null && command -v sigtool >/dev/null") != 0) GTEST_SKIP() << "no clamscan";
    // A fixed seed gives the same bytes in every run, so a difference can be reproduced.
    std::mt19937 random(7);
    auto bytes = [&](size_t n) {
        std::string s(n, '\0');
        for (auto& c : s) c = char(random());
        return s;
    };
    const std::string eicar = Eicar();
    const std::string carrier = bytes(3000) + eicar + bytes(2000);  // the body signature inside data
    for (int d = 0; d < 4; ++d) {
        std::string dir = Tree + "/d" + std::to_string(d);
        mkdir(dir.c_str(), 0755);
        for (int f = 0; f < 12; ++f) {
            std::string name = dir + "/f" + std::to_string(f);
            // Twelve is a multiple of six, so the kind depends on f alone and each folder gets two
            // of each. The archive commands below rely on this: d0/f0 is plain data and d0/f2.bin
            // a carrier.
            switch ((d * 12 + f) % 6) {
                case 0: WriteFile(name, bytes(4096 + f)); break;
                case 1: WriteFile(name + ".com", eicar); break;
                case 2: WriteFile(name + ".bin", carrier); break;
                case 3:
                    // The literal is split because E is a hex digit and would otherwise be read as
                    // part of the \x escape.
                    WriteFile(name,
                              "\x7f"
                              "ELF" +
                                  bytes(500));
                    break;
                case 4: WriteFile(name + ".txt", "plain words " + std::to_string(f)); break;
                case 5: WriteFile(name + ".dat", "MZ" + bytes(800)); break;
            }
        }
    }
    WriteFile(Tree + "/odd.pdf", ObfuscatedPdf());
    WriteFile(Tree + "/odd.zip", OverlappingZip());
    // The heuristic finding first, then more files than the engine takes from
    // one archive: the limit does not hide the finding.
    std::vector<std::pair<std::string, std::string>> many{{"odd.pdf", ObfuscatedPdf()}};
    for (int i = 0; i <= 10000; ++i) many.push_back({"f" + std::to_string(i) + ".txt", "words " + std::to_string(i)});
    WriteFile(Tree + "/odd-many.zip", StoredZip(many));
    WriteFile(Dir + "/exact.com", eicar);
    // sigtool prints HASH:SIZE:FILENAME, and sed puts the signature name in place of the file
    // name.
    ASSERT_EQ(Shell("sigtool --md5 " + Quote(Dir + "/exact.com") + " | sed 's/:exact.com$/:Eicar-Md5/' > " +
                    Quote(Dir + "/test.hdb")),
              0);
    // Archives of several kinds, some nested, some clean.
    ASSERT_EQ(Shell("cd " + Quote(Tree) +
                    " && zip -qr d0.zip d0 && zip -q clean.zip d0/f0 && "
                    "tar cf d1.tar d1 && gzip -c d0/f2.bin > one.gz && zip -q nest.zip d0.zip && "
                    "zip -q deeper.zip nest.zip clean.zip && cp /bin/true prog"),
              0);
    std::string clam = Dir + "/clam.out";
    // The exit code is not checked here, since clamscan returns 1 when it finds something.
    Shell("clamscan -r --no-summary -d " + Quote(Database) + " -d " + Quote(Dir + "/test.hdb") + " " + Quote(Tree) +
          " > " + Quote(clam) + " 2>/dev/null");
    auto expected = ClamscanFindings(ReadFile(clam));
    // Guards against comparing two empty results. The tree holds 24 files meant to be found: 8
    // .com, 8 .bin, 5 archives and the 3 odd ones.
    ASSERT_GT(expected.size(), 20u);
    EXPECT_EQ(expected[Tree + "/odd.pdf"], "Heuristics.PDF.ObfuscatedNameObject");
    EXPECT_EQ(expected[Tree + "/odd.zip"], "Heuristics.Zip.OverlappingFiles");
    EXPECT_EQ(expected[Tree + "/odd-many.zip"], "Heuristics.PDF.ObfuscatedNameObject");

    // /g is needed because the carriers are random data named .bin, which the default selection
    // could pass over.
    TRun run = Run({Tree, "/g", "/d:" + Dir + "/test.hdb"});
    EXPECT_EQ(run.Exit, 1);
    // Comparing whole maps catches a missed file, an extra one and a differing name alike.
    EXPECT_EQ(VirotrapFindings(run), expected) << run.Output;
}
}  // namespace
