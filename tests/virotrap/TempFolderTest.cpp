// The end's removal of the temporary folders: a thread that begins to write in
// them once the end held the writers goes no further (it would write in a
// folder being removed, or make one again), and the folder is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include "tests/support/TTestHome.h"
#include "virotrap/TTempFolder.h"

namespace {

TEST(TempFolderTest, AWriterThatBeginsOnceTheEndHeldTheWritersGoesNoFurther) {
    ASSERT_TRUE(TTestHome::Current());
    const std::string base = TTestHome::Current()->Temp();
    // In a process of its own: the end is for good, and its thread never returns.
    pid_t pid = fork();
    if (pid == 0) {
        TTempFolder folder;
        if (!folder.Create("vt-test", base)) _exit(3);
        std::string late = folder.Path() + "/late";
        std::atomic<bool> go{false}, wrote{false};
        std::thread([&] {
            while (!go) usleep(100);
            TTempWriter writer;
            wrote = true;
            mkdir(folder.Path().c_str(), 0700);
            close(open(late.c_str(), O_WRONLY | O_CREAT, 0600));
        }).detach();
        TTempFolder::RemoveAllNow();
        go = true;
        usleep(200000);
        _exit(wrote ? 1 : access(late.c_str(), F_OK) == 0 ? 2 : access(folder.Path().c_str(), F_OK) == 0 ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the writer went on, 2: its file is there, 3: no folder, 4: the folder is left";
}

}  // namespace
