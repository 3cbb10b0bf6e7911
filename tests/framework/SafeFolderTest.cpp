// A folder of one's own reached by descriptors: missing folders made private,
// one's own links followed, anything else on the way refused; to read, nothing
// made or changed. (Other users'
// links and folders, which need root to make, are in the report file's tests.)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "platform/dos/SafeFolder.h"

namespace fs = std::filesystem;

namespace {

class SafeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vtfolder-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    static mode_t ModeOf(const fs::path& p) {
        struct stat st {};
        stat(p.c_str(), &st);
        return st.st_mode & 07777;
    }
    // The folder a descriptor holds, by device and inode.
    static bool Holds(int fd, const fs::path& p) {
        struct stat a {
        }, b{};
        return fd >= 0 && fstat(fd, &a) == 0 && stat(p.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
               a.st_ino == b.st_ino;
    }

    fs::path dir_;
};

TEST_F(SafeFolder, MakesWhatIsMissingPrivateAndFollowsOwnLinks) {
    fs::path deep = dir_ / "state" / "vtshell" / "reports";
    int fd = OpenOwnFolder(deep.string());
    EXPECT_TRUE(Holds(fd, deep));
    close(fd);
    for (const fs::path& p : {dir_ / "state", dir_ / "state" / "vtshell", deep}) EXPECT_EQ(ModeOf(p), 0700u) << p;

    // An existing folder loses the group's and others' permissions, not its owner's.
    chmod(deep.c_str(), 0555);
    fd = OpenOwnFolder(deep.string());
    EXPECT_TRUE(Holds(fd, deep));
    close(fd);
    EXPECT_EQ(ModeOf(deep), 0500u);
    chmod(deep.c_str(), 0700);

    // One's own links, relative and absolute, on the way and at the end; "." and "..".
    fs::create_symlink("state/vtshell", dir_ / "rel");
    fs::create_symlink(deep, dir_ / "abs");
    for (const std::string& path : {(dir_ / "rel" / "reports").string(), (dir_ / "abs").string(),
                                    dir_.string() + "/./state//vtshell/../vtshell/reports/"}) {
        fd = OpenOwnFolder(path);
        EXPECT_TRUE(Holds(fd, deep)) << path;
        close(fd);
    }
}

TEST_F(SafeFolder, AReaderMakesAndChangesNothing) {
    fs::path deep = dir_ / "state" / "vtshell" / "reports";
    errno = 0;
    EXPECT_EQ(OpenOwnFolder(deep.string(), TFolderUse::Read), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(fs::exists(dir_ / "state"));

    fs::create_directories(deep);
    chmod(deep.c_str(), 0755);
    fs::create_symlink("state/vtshell", dir_ / "rel");
    for (const fs::path& path : {deep, dir_ / "rel" / "reports"}) {
        int fd = OpenOwnFolder(path.string(), TFolderUse::Read);
        EXPECT_TRUE(Holds(fd, deep)) << path;
        close(fd);
        EXPECT_EQ(ModeOf(deep), 0755u) << path;
    }
    std::ofstream(dir_ / "file") << "x";
    errno = 0;
    EXPECT_EQ(OpenOwnFolder((dir_ / "file").string(), TFolderUse::Read), -1);
    EXPECT_EQ(errno, ENOTDIR);
    if (geteuid() != 0) {
        EXPECT_EQ(OpenOwnFolder("/", TFolderUse::Read), -1);
        EXPECT_EQ(errno, EACCES);
    }
}

TEST_F(SafeFolder, RefusesWhatIsNoFolderOfItsOwn) {
    std::ofstream(dir_ / "file") << "x";
    fs::create_symlink("loop", dir_ / "loop");
    struct TCase {
        std::string Path;
        int Error;
    };
    for (const TCase& c :
         {TCase{"relative/reports", EINVAL}, TCase{"", EINVAL}, TCase{(dir_ / "file").string(), ENOTDIR},
          TCase{(dir_ / "file" / "reports").string(), ENOTDIR}, TCase{(dir_ / "loop").string(), ELOOP}}) {
        errno = 0;
        EXPECT_EQ(OpenOwnFolder(c.Path), -1) << c.Path;
        EXPECT_EQ(errno, c.Error) << c.Path;
    }
    if (geteuid() != 0) {
        // A folder that is not ours (the root folder) is never taken.
        EXPECT_EQ(OpenOwnFolder("/"), -1);
        EXPECT_EQ(errno, EACCES);
    }
}

}  // namespace
