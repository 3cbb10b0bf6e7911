/*
 * Checks how a mount table and a user's target text become the folders to scan. One test writes a
 * made-up table to a file, reads it back with ReadMounts and hands the result to the disk and
 * media filters and to ResolveTarget. The other builds a small tree, makes it the working
 * directory and resolves DOS and host spellings against it with an empty mount list. The working
 * directory belongs to the whole process, so the fixture puts it back after each test.
 */
#include <unistd.h>
#include "ScannerFixture.h"
#include "virotrap/Targets.h"

namespace {
using namespace scannertest;

// Laid out as Linux's mountinfo, where a space in a path is written \040. Device 252:1 appears
// twice, at /home and as the bind mount /srv/bind, so that a filter has a repeat to drop.
const char kMountInfo[] =
    "22 1 252:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "23 22 0:5 / /proc rw - proc proc rw\n"
    "24 22 0:6 / /sys rw - sysfs sysfs rw\n"
    "25 22 0:7 / /dev rw - devtmpfs udev rw\n"
    "26 22 0:8 / /dev/shm rw - tmpfs tmpfs rw\n"
    "27 22 252:1 / /home rw - ext4 /dev/vdb rw\n"
    "28 22 252:1 /x /srv/bind rw - ext4 /dev/vdb rw\n"
    "29 22 0:40 / /net rw - nfs4 host:/e rw\n"
    "30 22 8:17 / /media/u/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
    "31 22 8:33 / /media/u/CARD rw - exfat /dev/sdc1 rw\n"
    "32 22 252:2 / /data rw - xfs /dev/vdc rw\n";

TEST(Mounts, LocalDisksAndRemovableMedia) {
    char tmpl[] = "/tmp/vtmountsXXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    // The size less one leaves out the literal's closing null byte.
    ASSERT_EQ(write(fd, kMountInfo, sizeof kMountInfo - 1), ssize_t(sizeof kMountInfo - 1));
    close(fd);
    auto mounts = ReadMounts(tmpl);
    unlink(tmpl);
    ASSERT_EQ(mounts.size(), 11u);
    EXPECT_EQ(mounts[8].Point, "/media/u/USB STICK");
    // The root first; no proc, sys, dev, tmpfs or network; a device once; the
    // removable media are local disks too.
    EXPECT_EQ(LocalDiskMounts(mounts),
              (std::vector<std::string>{"/", "/home", "/media/u/USB STICK", "/media/u/CARD", "/data"}));
    // The order is not the table's, which lists the stick before the card.
    EXPECT_EQ(RemovableMounts(mounts), (std::vector<std::string>{"/media/u/CARD", "/media/u/USB STICK"}));

    // "*" takes the five local disks in the order above, lettered from C:, so / is C: and /home is
    // D:.
    TTargetChoice all = ResolveTarget("*", mounts);
    ASSERT_EQ(all.Kind, TTargetChoice::tkDrive);
    ASSERT_EQ(all.Targets.size(), 5u);
    EXPECT_EQ(all.Targets[0].Drive, "C:");
    EXPECT_EQ(all.Targets[1].Drive, "D:");
    EXPECT_EQ(all.Targets[1].HostPath, "/home");
    EXPECT_TRUE(all.Targets[4].OneFileSystem);
}

class TargetsTest : public TScannerTest {
protected:
    void SetUp() override {
        TScannerTest::SetUp();
        mkdir((Tree + "/Work").c_str(), 0755);
        mkdir((Tree + "/Work/Sub Dir").c_str(), 0755);
        // Mixed case on disk lets the cases below prove that the answer carries the host's
        // spelling, not the typed one.
        WriteFile(Tree + "/Work/Sub Dir/Report.TXT", "x");
        ASSERT_TRUE(getcwd(cwd_, sizeof cwd_));
        ASSERT_EQ(chdir(Tree.c_str()), 0);
    }
    void TearDown() override {
        // Leave the tree before the base class deletes it: getcwd in a later SetUp would fail in a
        // removed folder.
        ASSERT_EQ(chdir(cwd_), 0);
        TScannerTest::TearDown();
    }
    char cwd_[4096];
};

TEST_F(TargetsTest, TextToHostPath) {
    // /tmp/x/tree, for example, becomes C:\tmp\x\tree.
    std::string dos = "C:";
    for (char c : Tree) dos += c == '/' ? '\\' : c;
    // Host and Drive are compared only for tkDrive and tkPath; the other rows leave them blank.
    struct {
        std::string Text;
        TTargetChoice::TKind Kind;
        std::string Host;
        std::string Drive;
    } cases[] = {
        {"C:", TTargetChoice::tkDrive, "/", "C:"},
        {"c:", TTargetChoice::tkDrive, "/", "C:"},
        {"A:", TTargetChoice::tkRemovable, "", ""},
        {"b:", TTargetChoice::tkRemovable, "", ""},
        {"D:", TTargetChoice::tkError, "", ""},
        {"D:\\x", TTargetChoice::tkError, "", ""},
        {dos + "\\WORK\\sub dir", TTargetChoice::tkPath, Tree + "/Work/Sub Dir", ""},
        {dos + "\\work\\SUB DIR\\report.txt", TTargetChoice::tkPath, Tree + "/Work/Sub Dir/Report.TXT", ""},
        {"work\\sub dir", TTargetChoice::tkPath, Tree + "/Work/Sub Dir", ""},
        {"Work/Sub Dir", TTargetChoice::tkPath, Tree + "/Work/Sub Dir", ""},
        // A relative path made absolute names each folder once, as a user writes it.
        {".", TTargetChoice::tkPath, Tree, ""},
        {"./Work", TTargetChoice::tkPath, Tree + "/Work", ""},
        {"Work/./Sub Dir/.", TTargetChoice::tkPath, Tree + "/Work/Sub Dir", ""},
        {"Work//", TTargetChoice::tkPath, Tree + "/Work/", ""},
        {Tree + "/Work", TTargetChoice::tkPath, Tree + "/Work", ""},
        {"\\", TTargetChoice::tkPath, "/", ""},
        {"/", TTargetChoice::tkPath, "/", ""},
        {"C:\\", TTargetChoice::tkPath, "/", ""},
        {"work\\sub dir\\report", TTargetChoice::tkError, "", ""},  // no .EXE-style fallback for targets
        {"work\\nothing\\x", TTargetChoice::tkError, "", ""},
    };
    for (const auto& c : cases) {
        // Without mounts C: is still the root, while D: has no disk behind it and is an error.
        TTargetChoice choice = ResolveTarget(c.Text, {});
        EXPECT_EQ(choice.Kind, c.Kind) << c.Text;
        if (c.Kind == TTargetChoice::tkError) {
            EXPECT_FALSE(choice.Error.empty()) << c.Text;
        }
        if (c.Kind == TTargetChoice::tkDrive || c.Kind == TTargetChoice::tkPath) {
            ASSERT_EQ(choice.Targets.size(), 1u) << c.Text;
            EXPECT_EQ(choice.Targets[0].HostPath, c.Host) << c.Text;
            EXPECT_EQ(choice.Targets[0].Drive, c.Drive) << c.Text;
            EXPECT_EQ(choice.Targets[0].OneFileSystem, c.Kind == TTargetChoice::tkDrive) << c.Text;
        }
    }
}
}  // namespace
