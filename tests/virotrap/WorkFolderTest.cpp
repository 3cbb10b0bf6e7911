// libclamav's temporary folder: one for the process, on a memory file system
// where there is one (here /dev/shm, the test's TMPDIR being on a disk), with a
// folder of its own for each worker, which libclamav's per-scan folders go into;
// removed when the scan is done, and those a killed run left behind removed at
// the next start once they have been idle a while.
#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/vfs.h>
#include <clamav.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include "ScannerFixture.h"
#include "InProcessScan.h"
#include "virotrap/TWorkFolder.h"

namespace {
using namespace scannertest;

bool OnMemory(const std::string& path) {
    struct statfs fs;
    return statfs(path.c_str(), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

// What each scan saw: its thread's current folder, the engine's temporary folder.
std::mutex seenLock;
std::map<pid_t, std::string> folderOf;
std::string engineFolder;

cl_error_t Recording(cl_fmap_t* map, const char* name, const char** virname, unsigned long* scanned,
                     const cl_engine* engine, cl_scan_options* options, void* context) {
    char here[4096];
    int error = 0;
    const char* tmp = cl_engine_get_str(engine, CL_ENGINE_TMPDIR, &error);
    {
        std::lock_guard<std::mutex> hold(seenLock);
        folderOf[pid_t(syscall(SYS_gettid))] = getcwd(here, sizeof here) ? here : "";
        engineFolder = tmp ? tmp : "";
    }
    return cl_scanmap_callback(map, name, virname, scanned, engine, options, context);
}

TEST_F(TScannerTest, EachWorkerScansInAFolderOfItsOwn) {
    if (!OnMemory("/dev/shm") || OnMemory(TTestHome::Current()->Temp()))
        GTEST_SKIP() << "wants /dev/shm on a memory file system and TMPDIR on a disk";
    for (int i = 0; i < 600; ++i) WriteFile(Tree + "/f" + std::to_string(i), "MZ" + std::string(3000 + i, char(i)));
    WriteFile(Tree + "/eicar.com", Eicar());
    char before[4096], after[4096];
    ASSERT_TRUE(getcwd(before, sizeof before));
    std::string work;
    auto [counts, written] = ScanInProcess(Tree, Database, Dir, Data, Recording, true, [&] {
        auto folder = TWorkFolder::Current();
        ASSERT_TRUE(folder);
        work = folder->Path();
        EXPECT_EQ(work.rfind("/dev/shm/virotrap-" + std::to_string(getpid()) + "-", 0), 0u) << work;
    });
    EXPECT_EQ(counts.Checked, 601u);
    EXPECT_EQ(counts.Infected, 1u);
    EXPECT_EQ(engineFolder, ".");
    // Each scanning thread in a folder of its own in the work folder.
    std::set<std::string> folders;
    for (const auto& [thread, folder] : folderOf) {
        EXPECT_EQ(folder.rfind(work + "/", 0), 0u) << folder;
        folders.insert(folder);
    }
    EXPECT_GT(folderOf.size(), 0u);
    EXPECT_EQ(folders.size(), folderOf.size()) << "threads sharing a folder";
    // The program's own current folder is as it was; the work folder is gone.
    ASSERT_TRUE(getcwd(after, sizeof after));
    EXPECT_STREQ(after, before);
    EXPECT_NE(access(work.c_str(), F_OK), 0) << work << " left";
}

// virotrap run by itself: its folder is on /dev/shm while it scans and gone when it ends.
TEST_F(TScannerTest, TheWorkFolderGoesWithTheRun) {
    if (!OnMemory("/dev/shm") || OnMemory(TTestHome::Current()->Temp()))
        GTEST_SKIP() << "wants /dev/shm on a memory file system and TMPDIR on a disk";
    WriteFile(Tree + "/eicar.com", Eicar());
    pid_t pid = Start({Tree, "/g", "/d:" + Database});
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::string mine = "virotrap-" + std::to_string(pid) + "-";
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
        EXPECT_NE(entry.path().filename().string().rfind(mine, 0), 0u) << entry.path() << " left";
}

// Folders of runs killed before they could remove theirs: those of a process
// gone, idle for ten minutes, are removed; a live process's, or a recent one,
// stay. Planted in a TMPDIR of the test's own on a memory file system, where
// virotrap makes its folder and looks for old ones.
TEST_F(TScannerTest, FoldersOfKilledRunsAreRemovedWhenIdle) {
    if (!OnMemory("/dev/shm")) GTEST_SKIP() << "wants /dev/shm on a memory file system";
    char base[] = "/dev/shm/vtstaleXXXXXX";
    ASSERT_TRUE(mkdtemp(base));
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    auto plant = [&](pid_t pid, const char* tail, bool old) {
        std::string folder = std::string(base) + "/virotrap-" + std::to_string(pid) + "-" + tail;
        mkdir(folder.c_str(), 0700);
        mkdir((folder + "/0").c_str(), 0700);
        mkdir((folder + "/0/20260101_000000-scantemp.0123456789").c_str(), 0700);
        WriteFile(folder + "/0/20260101_000000-scantemp.0123456789/clamav-x.tmp", "unpacked");
        if (old) {
            struct timeval then[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
            utimes((folder + "/0").c_str(), then);
            utimes(folder.c_str(), then);
        }
        return folder;
    };
    std::string stale = plant(gone, "vtTestA", true), recent = plant(gone, "vtTestB", false),
                alive = plant(getpid(), "vtTestC", true);
    pid_t pid = Start({Tree, "/g", "/d:" + Database}, "/dev/null", "/dev/null", base);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(access(stale.c_str(), F_OK), 0) << "a stale folder stayed";
    EXPECT_EQ(access(recent.c_str(), F_OK), 0) << "a recent folder was removed";
    EXPECT_EQ(access(alive.c_str(), F_OK), 0) << "a live process's folder was removed";
    Shell("rm -rf " + Quote(base));
}
}  // namespace
