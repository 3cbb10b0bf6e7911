// Replacing files that may belong to someone else: links planted in shared
// folders, other users' files, read-only files. Most cases need root, to make
// files and links of other users; without it they are skipped.
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <functional>
#include "options/ConfigFile.h"
#include "platform/dos/TBufStream.h"
#include "tests/unit/OptionsTestDir.h"

using namespace optionstest;

namespace {

constexpr uid_t kOther = 65534;     // owns what was planted
constexpr uid_t kFollower = 65533;  // an ordinary user who saves

// Saves the default settings to name, as root or, in a child, as an ordinary user.
void SaveAs(uid_t uid, const std::string& name) {
    auto save = [name] {
        uint32_t general = 17, environment = 3;
        std::array<uint8_t, kConfigTextSize> additional{}, path{};
        SaveConfig(name.c_str(), {general, environment, additional.data(), path.data()});
    };
    if (uid == 0) return save();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
        save();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

struct stat StatOf(const std::string& name) {
    struct stat st {};
    lstat(name.c_str(), &st);
    return st;
}

class SafeFileWrite : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "needs root to make other users' files and links";
    }
};

struct LinkCase {
    const char* What;
    uid_t Saver;
    uid_t LinkOwner;
    bool Sticky;
    bool Followed;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.What; }

class PlantedLink : public SafeFileWrite, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(PlantedLink, IsFollowedOnlyAsTheKernelWould) {
    const LinkCase& c = GetParam();
    // The saver's own file, and a link to it in a shared folder.
    ASSERT_EQ(mkdir("open", 0777), 0);
    ASSERT_EQ(chmod("open", 0777), 0);
    WriteFile("open/victim", "someone's file");
    ASSERT_EQ(chown("open/victim", c.Saver, c.Saver), 0);
    ASSERT_EQ(mkdir("shared", c.Sticky ? 01777 : 0777), 0);
    ASSERT_EQ(chmod("shared", c.Sticky ? 01777 : 0777), 0);
    ASSERT_EQ(symlink("../open/victim", "shared/VTSHELL.CFG"), 0);
    ASSERT_EQ(lchown("shared/VTSHELL.CFG", c.LinkOwner, c.LinkOwner), 0);

    SaveAs(c.Saver, "shared/VTSHELL.CFG");

    EXPECT_TRUE(S_ISLNK(StatOf("shared/VTSHELL.CFG").st_mode));  // a link stays a link
    if (c.Followed) {
        EXPECT_EQ(ReadFile("open/victim")->size(), kConfigFileSize);
    } else {
        EXPECT_EQ(ReadFile("open/victim"), "someone's file");
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"open", "open/victim", "shared", "shared/VTSHELL.CFG"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLink,
    ::testing::Values(LinkCase{"root, another user's link in a sticky folder", 0, kOther, true, false},
                      LinkCase{"a user, another user's link in a sticky folder", kFollower, kOther, true, false},
                      LinkCase{"a user, the user's own link in a sticky folder", kFollower, kFollower, true, true},
                      LinkCase{"root, the folder owner's link in a sticky folder", 0, 0, true, true},
                      LinkCase{"root, another user's link in a plain folder", 0, kOther, false, true}));

TEST_F(SafeFileWrite, APlantedLinkToAFolderIsNotFollowedEither) {
    ASSERT_EQ(mkdir("mine", 0755), 0);
    WriteFile("mine/VTSHELL.CFG", "root's settings");
    ASSERT_EQ(mkdir("shared", 01777), 0);
    ASSERT_EQ(chmod("shared", 01777), 0);
    ASSERT_EQ(symlink("../mine", "shared/dir"), 0);
    ASSERT_EQ(lchown("shared/dir", kOther, kOther), 0);
    SaveAs(0, "shared/dir/VTSHELL.CFG");
    EXPECT_EQ(ReadFile("mine/VTSHELL.CFG"), "root's settings");
    EXPECT_EQ(Names(), (std::vector<std::string>{"mine", "mine/VTSHELL.CFG", "shared", "shared/dir"}));
}

TEST_F(SafeFileWrite, AnotherUsersFileKeepsItsOwnerOrStaysAsItWas) {
    WriteFile("theirs", "their settings");
    ASSERT_EQ(chown("theirs", kOther, kOther), 0);
    ASSERT_EQ(chmod("theirs", 0666), 0);
    // An ordinary user may write it but cannot give a new version their owner.
    SaveAs(kFollower, "theirs");
    EXPECT_EQ(ReadFile("theirs"), "their settings");
    EXPECT_EQ(StatOf("theirs").st_uid, kOther);
    // Root can: the file is replaced and stays theirs.
    SaveAs(0, "theirs");
    EXPECT_EQ(ReadFile("theirs")->size(), kConfigFileSize);
    struct stat st = StatOf("theirs");
    EXPECT_EQ(st.st_uid, kOther);
    EXPECT_EQ(st.st_gid, kOther);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(Names(), std::vector<std::string>{"theirs"});
}

TEST_F(SafeFileWrite, AReadOnlyFileStaysAsItIsForRootToo) {
    WriteFile("VTSHELL.CFG", "read-only");
    ASSERT_EQ(chmod("VTSHELL.CFG", 0444), 0);
    SaveAs(0, "VTSHELL.CFG");
    EXPECT_EQ(ReadFile("VTSHELL.CFG"), "read-only");
    EXPECT_EQ(Names(), std::vector<std::string>{"VTSHELL.CFG"});
}

}  // namespace
