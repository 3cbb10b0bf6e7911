// virotrap on a target that changes under it all the time, as another user can
// make it: the race is run many times, and every run must end and tell the
// truth about what it checked.
#include <fcntl.h>
#include <stdio.h>
#include <atomic>
#include <thread>
#include "ScannerFixture.h"

namespace {
using namespace scannertest;

int CheckedIn(const TRun& run) {
    for (const auto& line : run.Lines())
        if (line.rfind("Files checked:", 0) == 0) return std::stoi(line.substr(14));
    return -1;
}

// A single file named as the target, swapped again and again with a link to a
// FIFO: each run checks the file, or says the target is not a file; none
// blocks on the FIFO or reports nothing checked as a clean run.
TEST_F(TScannerTest, ASingleFileSwappedForALinkToAFifo) {
    std::string file = Tree + "/t.com", other = Tree + "/other";
    WriteFile(file, Eicar());
    mkfifo((Dir + "/fifo").c_str(), 0644);
    ASSERT_EQ(symlink((Dir + "/fifo").c_str(), other.c_str()), 0);
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        while (!done) renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    });
    int checked = 0, refused = 0;
    for (int round = 0; round < 30; ++round) {
        TRun run = Run({file, "/g"});
        if (run.Exit == 1 && CheckedIn(run) == 1) {
            ++checked;
        } else {
            EXPECT_EQ(run.Exit, 2) << run.Output;
            EXPECT_TRUE(run.Has("Cannot read " + file + ": not a file or folder")) << run.Output;
            ++refused;
        }
    }
    done = true;
    swapper.join();
    RecordProperty("checked", checked);
    RecordProperty("refused", refused);
}

}  // namespace
