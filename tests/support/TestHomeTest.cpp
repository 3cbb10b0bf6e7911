// The test's home: the five variables name its own folders, and a home that
// ends puts back every variable as it was and leaves nothing behind, except in
// a forked child, which must not remove its parent's home.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include "tests/support/TTestHome.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? st.st_mode & 07777 : mode_t(-1);
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "(unset)";
}

TEST(TestHome, EveryTestRunsInItsOwnFolders) {
    TTestHome* home = TTestHome::Current();
    ASSERT_NE(home, nullptr);
    const struct {
        const char* Name;
        std::string Path;
        mode_t Mode;
    } cases[] = {
        {"HOME", home->Home(), 0700},
        {"XDG_CONFIG_HOME", home->Config(), 0700},
        {"XDG_STATE_HOME", home->State(), 0700},
        {"XDG_DATA_HOME", home->Data(), 0700},
        {"TMPDIR", home->Temp(), 01777},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Env(c.Name), c.Path) << c.Name;
        EXPECT_EQ(c.Path.rfind(home->Root() + "/", 0), 0u) << c.Name;
        EXPECT_EQ(ModeOf(c.Path), c.Mode) << c.Name;
    }
}

TEST(TestHome, EndingPutsTheEnvironmentBackAndRemovesTheFolder) {
    setenv("VTSHELL_KEPT", "as before", 1);
    setenv("VTSHELL_CHANGED", "before", 1);
    setenv("VTSHELL_REMOVED", "there", 1);
    unsetenv("VTSHELL_ADDED");
    const std::string outerHome = Env("HOME");
    std::string root;
    {
        TTestHome inner;
        root = inner.Root();
        EXPECT_EQ(TTestHome::Current(), &inner);
        EXPECT_EQ(Env("HOME"), inner.Home());
        setenv("VTSHELL_CHANGED", "after", 1);
        unsetenv("VTSHELL_REMOVED");
        setenv("VTSHELL_ADDED", "new", 1);
        // A folder a test closed, and a child that ends with its copy of the home.
        ASSERT_EQ(mkdir((inner.Home() + "/closed").c_str(), 0), 0);
        pid_t child = fork();
        if (child == 0) {
            inner.~TTestHome();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(ModeOf(root), mode_t(0755)) << "the child removed its parent's home";
    }
    EXPECT_EQ(ModeOf(root), mode_t(-1));
    EXPECT_EQ(Env("HOME"), outerHome);
    EXPECT_EQ(Env("VTSHELL_KEPT"), "as before");
    EXPECT_EQ(Env("VTSHELL_CHANGED"), "before");
    EXPECT_EQ(Env("VTSHELL_REMOVED"), "there");
    EXPECT_EQ(Env("VTSHELL_ADDED"), "(unset)");
}

}  // namespace
