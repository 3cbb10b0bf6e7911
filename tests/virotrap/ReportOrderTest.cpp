// The report's lines come in the walk's order, whichever worker finishes its
// file first: the same tree gives the same report every time. Slow files (large
// ones, each with the test file at its end) lie before quick infected ones, so
// that the workers finish them out of order.
#include <algorithm>
#include "ScannerFixture.h"
#include "virotrap/TWalker.h"

namespace {
using namespace scannertest;

// Bytes that look like nothing in particular, the same for the same seed.
std::string Noise(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    for (auto& c : s) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return s;
}

struct TListed : TWalkSink {
    std::vector<std::string> Files;
    void File(TScanFile&& f) override {
        if (f.Fd >= 0) close(f.Fd);
        Files.push_back(f.HostPath);
    }
    void Folder(const std::string&) override {}
    void Problem(const std::string&, int) override {}
};

// A summary line: the label, and the number ending at its column.
std::string Summary(const std::string& label, size_t n) {
    std::string number = std::to_string(n);
    return label + std::string(27 - label.size() - number.size(), ' ') + number;
}

// The path a line names, when it is a finding or a file not checked whole.
std::string Named(const std::string& line) {
    if (line.rfind("Virus (", 0) == 0) {
        size_t at = line.find(") ") + 2;
        return line.substr(at, line.rfind(" - ") - at);
    }
    if (line.rfind("Not checked whole (", 0) == 0) return line.substr(line.find("): ") + 3);
    return "";
}

TEST_F(TScannerTest, LinesComeInTheWalksOrderEveryTime) {
    std::vector<std::string> marked;  // files that have a line
    for (int d = 0; d < 8; ++d) {
        std::string folder = Tree + "/d" + std::to_string(d);
        mkdir(folder.c_str(), 0755);
        WriteFile(folder + "/slow", Noise(4 << 20, uint32_t(d)) + Eicar());
        for (int f = 0; f < 40; ++f)
            WriteFile(folder + "/f" + std::to_string(f), f % 7 == 3 ? Eicar() : Noise(3000 + f, uint32_t(d * 100 + f)));
    }
    // A file past the size limit (sparse), its line among the findings.
    WriteFile(Tree + "/d3/huge", "");
    ASSERT_EQ(truncate((Tree + "/d3/huge").c_str(), 101 << 20), 0);

    TListed listed;
    std::atomic<bool> stop{false};
    TWalker(false, stop).Walk(Tree, listed);
    std::vector<std::string> expected;
    for (const auto& path : listed.Files) {
        std::string name = path.substr(path.rfind('/') + 1);
        bool infected = name == "slow" || (name[0] == 'f' && std::stoi(name.substr(1)) % 7 == 3);
        if (infected || name == "huge") expected.push_back(path);
    }
    ASSERT_EQ(expected.size(), 8u * 7 + 1);

    std::string first;
    for (int round = 0; round < 3; ++round) {
        TRun run = Run({Tree, "/g"});
        EXPECT_EQ(run.Exit, 1) << run.Output;
        std::vector<std::string> named;
        for (const auto& line : run.Lines())
            if (std::string path = Named(line); !path.empty()) named.push_back(path);
        EXPECT_EQ(named, expected) << "round " << round << "\n" << run.Output;
        EXPECT_TRUE(run.Has(Summary("Files checked:", 8 * 41 + 1))) << run.Output;
        EXPECT_TRUE(run.Has(Summary("Files infected:", 8 * 7))) << run.Output;
        if (round == 0) first = run.Output;
        EXPECT_EQ(run.Output, first) << "round " << round;
    }
    // Moved to quarantine: each move's line in its place all the same.
    TRun moved = Run({Tree, "/g", "/f"});
    std::vector<std::string> named;
    for (const auto& line : moved.Lines())
        if (std::string path = Named(line); !path.empty()) named.push_back(path);
    EXPECT_EQ(named, expected) << moved.Output;
    EXPECT_TRUE(moved.Has(Summary("Files cured:", 8 * 7))) << moved.Output;
}
}  // namespace
