#include <sys/socket.h>
#include <sys/un.h>
#include <algorithm>
#include "ScannerFixture.h"
#include "virotrap/Walker.h"

namespace {
using namespace scannertest;

struct TCollect : TWalkSink {
    std::vector<std::string> Files, Problems;
    size_t Folders = 0;
    void File(TScanFile&& f) override {
        struct stat st;
        EXPECT_EQ(fstat(f.Fd, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << f.HostPath;
        EXPECT_EQ(uint64_t(st.st_ino), f.Inode);
        Files.push_back(f.HostPath);
        close(f.Fd);
    }
    void Folder(const std::string&) override { ++Folders; }
    void Problem(const std::string& path, int) override { Problems.push_back(path); }
};

TEST_F(TScannerTest, WalkOpensRegularFilesOnlyAndFollowsNoLink) {
    mkdir((Tree + "/a").c_str(), 0755);
    WriteFile(Tree + "/a/one", "1");
    WriteFile(Tree + "/two", "2");
    WriteFile(Dir + "/outside", "3");
    mkfifo((Tree + "/fifo").c_str(), 0644);  // opening it would block the walk
    symlink(Tree.c_str(), (Tree + "/a/loop").c_str());
    symlink((Dir + "/outside").c_str(), (Tree + "/link").c_str());
    symlink("nowhere", (Tree + "/dangling").c_str());
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock = Tree + "/sock";
    sock.copy(addr.sun_path, sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    std::atomic<bool> stop{false};
    TCollect sink;
    TWalker(false, stop).Walk(Tree, sink);
    close(s);
    std::sort(sink.Files.begin(), sink.Files.end());
    EXPECT_EQ(sink.Files, (std::vector<std::string>{Tree + "/a/one", Tree + "/two"}));
    EXPECT_TRUE(sink.Problems.empty());
    EXPECT_EQ(sink.Folders, 2u);
}

TEST_F(TScannerTest, WalkHasNoDepthLimitAndReportsUnreadableFolders) {
    std::string path = Tree;
    ASSERT_EQ(chdir(Tree.c_str()), 0);
    for (int i = 0; i < 3000; ++i) {  // far deeper than PATH_MAX allows as one path
        ASSERT_EQ(mkdir("d", 0755), 0);
        ASSERT_EQ(chdir("d"), 0);
    }
    WriteFile("deep", "x");
    ASSERT_EQ(chdir("/"), 0);
    mkdir((Tree + "/locked").c_str(), 0755);
    WriteFile(Tree + "/locked/secret", "x");
    chmod((Tree + "/locked").c_str(), 0);
    WriteFile(Tree + "/z", "x");

    std::atomic<bool> stop{false};
    TCollect sink;
    TWalker(false, stop).Walk(Tree, sink);
    EXPECT_EQ(sink.Folders, 3002u);
    ASSERT_FALSE(sink.Files.empty());
    EXPECT_EQ(std::count_if(sink.Files.begin(), sink.Files.end(),
                            [](const std::string& f) { return f.size() > 6000 && f.substr(f.size() - 5) == "/deep"; }),
              1);
    EXPECT_NE(std::find(sink.Files.begin(), sink.Files.end(), Tree + "/z"), sink.Files.end());
    if (geteuid() != 0) {  // root reads any folder
        EXPECT_EQ(sink.Problems, (std::vector<std::string>{Tree + "/locked"}));
    }
    Shell("chmod -R u+rwx " + Quote(Tree));
}

// Files and folders that vanish, or turn into a FIFO, after they were listed are
// passed by without a problem and without opening anything but regular files.
TEST_F(TScannerTest, WalkSurvivesAChangingTree) {
    for (const char* d : {"x", "y"}) {
        mkdir((Tree + "/" + d).c_str(), 0755);
        for (int i = 0; i < 20; ++i) WriteFile(Tree + "/" + d + "/f" + std::to_string(i), "x");
    }
    struct TChanging : TCollect {
        std::string Tree;
        void File(TScanFile&& f) override {
            bool first = Files.empty();
            TCollect::File(std::move(f));
            if (!first) return;
            std::string here = Files[0].substr(0, Files[0].rfind('/'));
            std::string other = Tree + (here == Tree + "/x" ? "/y" : "/x");
            Shell("rm -rf " + Quote(other));
            for (int i = 0; i < 20; ++i) {
                std::string name = here + "/f" + std::to_string(i);
                if (name == Files[0]) continue;
                unlink(name.c_str());
                if (i % 2) mkfifo(name.c_str(), 0644);
            }
        }
    } sink;
    sink.Tree = Tree;
    std::atomic<bool> stop{false};
    TWalker(false, stop).Walk(Tree, sink);
    EXPECT_EQ(sink.Files.size(), 1u);
    EXPECT_TRUE(sink.Problems.empty());
}

// A drive's walk stays on its file system; a path's walk crosses into another
// (here the tmpfs mounted at /dev/shm).
TEST_F(TScannerTest, WalkStaysOnTheFileSystem) {
    struct stat dev, shm;
    if (stat("/dev", &dev) != 0 || stat("/dev/shm", &shm) != 0 || dev.st_dev == shm.st_dev ||
        access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "/dev/shm is not a file system of its own here";
    std::string probe = "/dev/shm/vtwalk" + std::to_string(getpid());
    WriteFile(probe, "x");
    std::atomic<bool> stop{false};
    auto walk = [&](bool oneFileSystem) {
        TCollect sink;
        TWalker(oneFileSystem, stop).Walk("/dev", sink);
        return std::find(sink.Files.begin(), sink.Files.end(), probe) != sink.Files.end();
    };
    EXPECT_FALSE(walk(true));
    EXPECT_TRUE(walk(false));
    unlink(probe.c_str());
}

TEST_F(TScannerTest, WalkStopsWhenAsked) {
    for (int i = 0; i < 50; ++i) WriteFile(Tree + "/f" + std::to_string(i), "x");
    std::atomic<bool> stop{true};
    TCollect sink;
    TWalker(false, stop).Walk(Tree, sink);
    EXPECT_TRUE(sink.Files.empty());
}
}  // namespace
