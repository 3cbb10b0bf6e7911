// The scan never enters its own quarantine, its temporary folder (where
// libclamav unpacks archives during the run) or the front end's report folder,
// by whatever path it meets them.
#include <sys/stat.h>
#include "ScannerFixture.h"

namespace {
using namespace scannertest;

std::string Count(const TRun& run, const std::string& name) {
    for (const auto& line : run.Lines())
        if (line.rfind(name, 0) == 0) return line.substr(name.size());
    return "?";
}

TEST_F(TScannerTest, TheScanNeverEntersItsOwnFolders) {
    // All three inside the target, each given by another path than the walk's.
    ASSERT_EQ(symlink(Tree.c_str(), (Dir + "/via").c_str()), 0);
    Data = Dir + "/via/data";
    State = Dir + "/via/state";
    std::string temp = Tree + "/tmp", reports = Tree + "/state/vtshell/reports";
    mkdir(temp.c_str(), 0700);
    ASSERT_EQ(Shell("mkdir -p " + Quote(reports)), 0);
    WriteFile(reports + "/2026-12-24_100000.txt", "Virus (Eicar-Test-Signature) " + Eicar() + "\n");
    mkdir((Tree + "/sub").c_str(), 0755);
    WriteFile(Tree + "/a.com", Eicar());
    WriteFile(Tree + "/sub/b.com", Eicar());
    // Archives, which libclamav unpacks into its temporary folder as it scans.
    for (int i = 0; i < 20; ++i) WriteFile(Tree + "/sub/clean" + std::to_string(i), std::string(5000, char('a' + i)));
    ASSERT_EQ(Shell("cd " + Quote(Tree + "/sub") + " && for i in $(seq 1 40); do tar cf z$i.tar clean*; done"), 0);

    auto run = [&] {
        pid_t pid = Start({Dir + "/via", "/g", "/f", "/d:" + Database}, "/dev/null", Dir + "/out", temp);
        int status;
        waitpid(pid, &status, 0);
        TRun r;
        r.Output = ReadFile(Dir + "/out");
        r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    };
    TRun first = run();
    EXPECT_EQ(first.Exit, 1) << first.Output;
    EXPECT_EQ(Count(first, "Files infected:"), "           2") << first.Output;
    const std::string checked = std::to_string(std::stoi(Count(first, "Files checked:")) - 2);
    for (int again = 0; again < 3; ++again) {
        TRun next = run();
        EXPECT_EQ(next.Exit, 0) << next.Output;
        EXPECT_EQ(Count(next, "Files infected:"), "           0") << next.Output;
        EXPECT_EQ(std::stoi(Count(next, "Files checked:")), std::stoi(checked)) << next.Output;
        EXPECT_EQ(next.Output.find(Tree + "/tmp/"), std::string::npos) << next.Output;
        EXPECT_EQ(next.Output.find("/data/"), std::string::npos) << next.Output;
    }
    EXPECT_EQ(access((reports + "/2026-12-24_100000.txt").c_str(), F_OK), 0);
}
}  // namespace
