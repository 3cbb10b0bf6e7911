// A process has begun to end once it is killed: a live one has not, a killed
// one not yet reaped has, and one that is gone counts as ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include "platform/dos/ProcessTree.h"

TEST(ProcessTreeTest, EndingTellsAKilledProcessFromALiveOne) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;) pause();
    }
    EXPECT_FALSE(processtree::Ending(child));
    kill(child, SIGKILL);
    siginfo_t info{};
    // Ended, not reaped yet (a zombie).
    ASSERT_EQ(waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_TRUE(processtree::Ending(child));
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(processtree::Ending(child));
}
