// SIGTERM at any moment, loading or scanning, ends virotrap without leaving
// libclamav's temporary files.
#include <signal.h>
#include <time.h>
#include <dirent.h>
#include "ScannerFixture.h"

namespace {
using namespace scannertest;

size_t Entries(const std::string& dir) {
    size_t n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
        closedir(d);
    }
    return n;
}

TEST_F(TScannerTest, SigtermLeavesNoTemporaryFiles) {
    // Enough signatures that loading takes a while, and a tree to scan after it.
    std::string db = Dir + "/db";
    mkdir(db.c_str(), 0700);
    std::string hashes;
    for (unsigned i = 0; i < 100000; ++i) {
        char line[80];
        snprintf(line, sizeof line, "%08x%08x%08x%08x:%u:Bench.Hash-%u\n", i * 2654435761u, i, ~i, i * 40503u, 1000 + i,
                 i);
        hashes += line;
    }
    WriteFile(db + "/many.hdb", hashes);
    WriteFile(db + "/test.ndb", ReadFile(Database));
    for (int i = 0; i < 300; ++i) WriteFile(Tree + "/f" + std::to_string(i), "MZ" + std::string(20000, char(i)));
    std::string temp = Dir + "/tmp";
    mkdir(temp.c_str(), 0700);
    for (int round = 0; round < 8; ++round) {
        pid_t pid = Start({Tree, "/g", "/s", "/d:" + db}, "/dev/null", "/dev/null", temp);
        timespec delay{0, (5 + round * round * 8) * 1000000L};
        nanosleep(&delay, nullptr);
        kill(pid, SIGTERM);
        int status;
        waitpid(pid, &status, 0);
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) || WIFEXITED(status)) << round;
        EXPECT_EQ(Entries(temp), 0u) << "round " << round;
        Shell("rm -rf " + Quote(temp) + "/*");
    }
}
}  // namespace
