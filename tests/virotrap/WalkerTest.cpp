#include <dirent.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <algorithm>
#include <map>
#include "ScannerFixture.h"
#include "virotrap/TExclusions.h"
#include "virotrap/TWalker.h"

namespace {
using namespace scannertest;

size_t OpenDescriptors() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

struct TCollect : TWalkSink {
    std::vector<std::string> Files, Problems, FolderPaths, ExcludedRoots;
    std::vector<int> Errors;
    size_t Folders = 0, MostOpen = 0;
    bool CountOpen = false;
    // The tree is one others write in (/dev/shm): a name may be gone again by
    // the time it is looked up.
    bool Shared = false;
    void File(TScanFile&& f) override {
        // Listed files are opened as a worker opens them.
        if (f.Fd < 0) {
            int error = TWalker::Open(f);
            if (error > 0) Problem(f.HostPath, error);
            if (error) return;
        }
        struct stat st, at;
        EXPECT_EQ(fstat(f.Fd, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << f.HostPath;
        EXPECT_EQ(uint64_t(st.st_ino), f.Inode);
        // The folder and name it came with lead to it.
        if (f.Folder && fstatat(f.Folder->Fd, f.Name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0)
            EXPECT_EQ(at.st_ino, st.st_ino) << f.HostPath;
        else
            EXPECT_TRUE(Shared && f.Folder && errno == ENOENT) << f.HostPath;
        Files.push_back(f.HostPath);
        close(f.Fd);
    }
    void Folder(const std::string& path) override {
        ++Folders;
        FolderPaths.push_back(path);
        if (CountOpen) MostOpen = std::max(MostOpen, OpenDescriptors());
    }
    void Problem(const std::string& path, int error) override {
        Problems.push_back(path);
        Errors.push_back(error);
    }
    void Excluded(const std::string& path) override { ExcludedRoots.push_back(path); }
};

// The opens the kernel saw under the folders watched: "FOLDER" for a folder
// opened, "FOLDER/NAME" for a file opened in it.
class TOpenWatch {
public:
    TOpenWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~TOpenWatch() { close(fd_); }
    bool Watch(const std::string& folder) {
        int wd = inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
        if (wd < 0) return false;
        folders_[wd] = folder;
        return true;
    }
    std::vector<std::string> Opened() {
        std::vector<std::string> seen;
        alignas(inotify_event) char buf[65536];
        ssize_t n;
        while ((n = read(fd_, buf, sizeof buf)) > 0) {
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                seen.push_back(folders_[e->wd] + (e->len ? "/" + std::string(e->name) : ""));
                p += sizeof(inotify_event) + e->len;
            }
        }
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        return seen;
    }

private:
    int fd_;
    std::map<int, std::string> folders_;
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

// A tree far deeper than the walk holds folders open (and than PATH_MAX allows
// as one path): every file is reached, with a bounded number of descriptors.
TEST_F(TScannerTest, WalkHasNoDepthLimitAndReportsUnreadableFolders) {
    std::string path = Tree;
    ASSERT_EQ(chdir(Tree.c_str()), 0);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(mkdir("d", 0755), 0);
        if (i % 700 == 0) WriteFile("at" + std::to_string(i), "x");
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
    sink.CountOpen = true;
    size_t before = OpenDescriptors();
    TWalker(false, stop).Walk(Tree, sink);
    EXPECT_EQ(sink.Folders, 3002u);
    EXPECT_EQ(sink.Files.size(), geteuid() == 0 ? 8u : 7u);  // root reads the locked folder too
    EXPECT_LE(sink.MostOpen, before + TWalker::kOpenFolders + 2);
    EXPECT_EQ(OpenDescriptors(), before);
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

// Files and folders that vanish, or turn into a FIFO or a link (to a file or a
// folder outside the tree), after they were listed are passed by without a
// problem and without opening anything but the regular files of the tree.
TEST_F(TScannerTest, WalkSurvivesAChangingTree) {
    mkdir((Dir + "/outside").c_str(), 0755);
    WriteFile(Dir + "/outside/secret", "x");
    for (const char* change : {"fifo", "link"}) {
        SCOPED_TRACE(change);
        Shell("rm -rf " + Quote(Tree) + "/*");
        for (const char* d : {"x", "y"}) {
            mkdir((Tree + "/" + d).c_str(), 0755);
            for (int i = 0; i < 20; ++i) WriteFile(Tree + "/" + d + "/f" + std::to_string(i), "x");
            mkdir((Tree + "/" + d + "/sub").c_str(), 0755);
        }
        struct TChanging : TCollect {
            std::string Tree, Outside, Change;
            void File(TScanFile&& f) override {
                bool first = Files.empty();
                TCollect::File(std::move(f));
                if (!first) return;
                std::string here = Files[0].substr(0, Files[0].rfind('/'));
                std::string other = Tree + (here == Tree + "/x" ? "/y" : "/x");
                Shell("rm -rf " + Quote(other));
                if (Change == "link") symlink(Outside.c_str(), other.c_str());
                Shell("rm -rf " + Quote(here + "/sub"));
                if (Change == "link") symlink(Outside.c_str(), (here + "/sub").c_str());
                for (int i = 0; i < 20; ++i) {
                    std::string name = here + "/f" + std::to_string(i);
                    if (name == Files[0]) continue;
                    unlink(name.c_str());
                    if (i % 2 && Change == "fifo") mkfifo(name.c_str(), 0644);
                    if (i % 2 && Change == "link") symlink((Outside + "/secret").c_str(), name.c_str());
                }
            }
        } sink;
        sink.Tree = Tree;
        sink.Outside = Dir + "/outside";
        sink.Change = change;
        std::atomic<bool> stop{false};
        TWalker(false, stop).Walk(Tree, sink);
        EXPECT_EQ(sink.Files.size(), 1u);
        EXPECT_TRUE(sink.Problems.empty());
    }
}

// Folders moved into one another while the walk runs: each folder is entered
// once, so the walk ends and counts each file once.
TEST_F(TScannerTest, WalkEntersEachFolderOnce) {
    for (const char* d : {"a", "b"}) {
        mkdir((Tree + "/" + d).c_str(), 0755);
        for (int i = 0; i < 5; ++i) WriteFile(Tree + "/" + d + "/f" + std::to_string(i), "x");
    }
    // Each time a folder is entered, the folder walked before it moves into it.
    struct TChurn : TCollect {
        std::string Last;
        void Folder(const std::string& path) override {
            TCollect::Folder(path);
            if (!Last.empty() && Folders < 50 && path.find(Last + "/") != 0) {
                std::string name = Last.substr(Last.rfind('/') + 1);
                rename(Last.c_str(), (path + "/" + name).c_str());
            }
            Last = path;
        }
    } sink;
    sink.Last = "";
    std::atomic<bool> stop{false};
    TWalker(false, stop).Walk(Tree, sink);
    std::sort(sink.Files.begin(), sink.Files.end());
    EXPECT_EQ(sink.Files.size(), 10u);
    EXPECT_EQ(std::unique(sink.Files.begin(), sink.Files.end()), sink.Files.end());
    EXPECT_LE(sink.Folders, 3u);
}

// A folder closed on the way down (the tree is deeper than the walk keeps
// open) that moved away meanwhile is not followed: what it still held is
// reported as not reached, never passed over in silence.
TEST_F(TScannerTest, WalkReportsAFolderThatMovedAway) {
    const int depth = int(TWalker::kOpenFolders) + 20;
    std::string path = Tree;
    for (int i = 0; i < depth; ++i) {
        path += "/d" + std::to_string(i);
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        if (i == 3)
            for (int f = 0; f < 30; ++f) WriteFile(path + "/f" + std::to_string(f), "x");
    }
    std::string level3 = Tree + "/d0/d1/d2/d3";
    struct TMover : TCollect {
        std::string Deepest, Level3, Tree;
        void Folder(const std::string& path) override {
            TCollect::Folder(path);
            if (path != Deepest) return;
            // d4 leaves d3 for the top of the tree, and d3 takes another name.
            rename((Level3 + "/d4").c_str(), (Tree + "/away").c_str());
            rename(Level3.c_str(), (Level3 + "-renamed").c_str());
        }
    } sink;
    sink.Deepest = path;
    sink.Level3 = level3;
    sink.Tree = Tree;
    std::atomic<bool> stop{false};
    TWalker(false, stop).Walk(Tree, sink);
    size_t seen = std::count_if(sink.Files.begin(), sink.Files.end(),
                                [&](const std::string& f) { return f.rfind(level3 + "/f", 0) == 0; });
    bool reported = std::find(sink.Problems.begin(), sink.Problems.end(), level3) != sink.Problems.end();
    EXPECT_TRUE(seen == 30 || reported) << seen << " of the moved folder's files seen, and no problem told";
    if (reported) {
        EXPECT_EQ(sink.Errors.back(), ESTALE);
    }
    RecordProperty("seen", int(seen));
    // The walk is not misled into the renamed folder or the moved one.
    for (const auto& f : sink.FolderPaths) EXPECT_EQ(f.find("renamed"), std::string::npos) << f;
}

// A single file as the target: a link the user named is followed; a FIFO, a
// device or a link to one is never opened.
TEST_F(TScannerTest, WalkOpensASingleFileTargetOnlyWhenItIsAFile) {
    WriteFile(Tree + "/file", "x");
    mkfifo((Tree + "/fifo").c_str(), 0644);
    symlink((Tree + "/file").c_str(), (Tree + "/to-file").c_str());
    symlink("to-file", (Tree + "/to-link").c_str());
    symlink((Tree + "/fifo").c_str(), (Tree + "/to-fifo").c_str());
    symlink("/dev/zero", (Tree + "/to-zero").c_str());
    std::atomic<bool> stop{false};
    for (const char* name : {"file", "to-file", "to-link"}) {
        TCollect sink;
        TWalker(false, stop).Walk(Tree + "/" + name, sink);
        EXPECT_EQ(sink.Files, std::vector<std::string>{Tree + "/" + name}) << name;
        EXPECT_TRUE(sink.Problems.empty()) << name;
    }
    for (const char* name : {"fifo", "to-fifo", "to-zero"}) {
        TCollect sink;
        TWalker(false, stop).Walk(Tree + "/" + name, sink);
        EXPECT_TRUE(sink.Files.empty()) << name;
        EXPECT_EQ(sink.Errors, std::vector<int>{EINVAL}) << name;
    }
}

// The program's own folders (given to the walk) are never entered, by
// whichever path the walk meets them, nor is a file in one checked.
TEST_F(TScannerTest, WalkPassesTheProgramsOwnFoldersBy) {
    mkdir((Tree + "/own").c_str(), 0700);
    WriteFile(Tree + "/own/inside", "x");
    WriteFile(Tree + "/outside", "x");
    mkdir((Tree + "/other").c_str(), 0755);
    if (Shell("mount --bind " + Quote(Tree + "/own") + " " + Quote(Tree + "/other") + " 2>/dev/null") != 0)
        GTEST_SKIP() << "cannot bind-mount here (needs root), to reach the folder by a second path";
    struct stat st;
    ASSERT_EQ(stat((Tree + "/own").c_str(), &st), 0);
    std::atomic<bool> stop{false};
    TFolderSet own{{uint64_t(st.st_dev), uint64_t(st.st_ino)}};
    TCollect sink;
    TWalker(false, stop, own).Walk(Tree, sink);
    TWalker(false, stop, own).Walk(Tree + "/other/inside", sink);
    Shell("umount " + Quote(Tree + "/other"));
    EXPECT_EQ(sink.Files, std::vector<std::string>{Tree + "/outside"});
}

// A drive's walk stays on its file system; a path's walk crosses into another
// (here the tmpfs mounted at /dev/shm), but never into a kernel file system
// (/dev/pts).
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
        sink.Shared = true;
        TWalker(oneFileSystem, stop).Walk("/dev", sink);
        for (const auto& f : sink.FolderPaths) EXPECT_NE(f.rfind("/dev/pts", 0), 0u) << f;
        return std::find(sink.Files.begin(), sink.Files.end(), probe) != sink.Files.end();
    };
    EXPECT_FALSE(walk(true));
    EXPECT_TRUE(walk(false));
    unlink(probe.c_str());
    // Named as the target, it is not walked either.
    TCollect sink;
    TWalker(false, stop).Walk("/dev/pts", sink);
    EXPECT_TRUE(sink.FolderPaths.empty());
}

// The exclusions are decided on the names the walk lists, before anything is
// opened: the kernel sees no open of an excluded folder, of anything in it, or
// of an excluded file; the sink hears of none of them; an excluded folder is
// not among those entered.
TEST_F(TScannerTest, WalkNeverOpensWhatTheExclusionsLeaveOut) {
    for (const char* d : {"/skip", "/skip/deep", "/keep", "/skipper"}) mkdir((Tree + d).c_str(), 0755);
    for (const char* f : {"/skip/a", "/skip/deep/b", "/keep/c", "/keep/c.iso", "/skipper/e", "/d"})
        WriteFile(Tree + f, "x");
    struct stat skip;
    ASSERT_EQ(stat((Tree + "/skip").c_str(), &skip), 0);
    TExclusions exclusions;
    std::string error;
    ASSERT_TRUE(exclusions.Add({"\\.iso$"}, false, error)) << error;
    ASSERT_TRUE(exclusions.Add({"/skip$"}, true, error)) << error;
    std::atomic<bool> stop{false};
    auto walk = [&](const TExclusions* leaveOut, TCollect& sink, TFolderSet& entered) {
        TOpenWatch watch;
        for (const char* d : {"/skip", "/skip/deep", "/keep"}) EXPECT_TRUE(watch.Watch(Tree + d)) << d;
        TWalker(false, stop, entered, leaveOut).Walk(Tree, sink);
        std::sort(sink.Files.begin(), sink.Files.end());
        return watch.Opened();
    };
    // Without exclusions the watch sees every open.
    TCollect all;
    TFolderSet enteredAll;
    EXPECT_EQ(walk(nullptr, all, enteredAll),
              (std::vector<std::string>{Tree + "/keep", Tree + "/keep/c", Tree + "/keep/c.iso", Tree + "/skip",
                                        Tree + "/skip/a", Tree + "/skip/deep", Tree + "/skip/deep/b"}));
    EXPECT_EQ(all.Files.size(), 6u);

    TCollect sink;
    TFolderSet entered;
    EXPECT_EQ(walk(&exclusions, sink, entered), (std::vector<std::string>{Tree + "/keep", Tree + "/keep/c"}));
    EXPECT_EQ(sink.Files, (std::vector<std::string>{Tree + "/d", Tree + "/keep/c", Tree + "/skipper/e"}));
    EXPECT_EQ(std::count(sink.FolderPaths.begin(), sink.FolderPaths.end(), Tree + "/skip"), 0);
    EXPECT_EQ(entered.count({uint64_t(skip.st_dev), uint64_t(skip.st_ino)}), 0u);
    EXPECT_TRUE(sink.Problems.empty());
    EXPECT_TRUE(sink.ExcludedRoots.empty());  // only a root left out whole is told
}

// A root the exclusions match is not opened at all, and the sink is told, with
// the root as named; the slashes after a folder's name do not count.
TEST_F(TScannerTest, WalkLeavesOutAnExcludedRootWhole) {
    mkdir((Tree + "/skip").c_str(), 0755);
    WriteFile(Tree + "/skip/a", "x");
    WriteFile(Tree + "/b.iso", "x");
    symlink((Tree + "/skip").c_str(), (Tree + "/link").c_str());
    TExclusions exclusions;
    std::string error;
    ASSERT_TRUE(exclusions.Add({"\\.iso$"}, false, error)) << error;
    ASSERT_TRUE(exclusions.Add({"/skip$", "/link$"}, true, error)) << error;
    std::atomic<bool> stop{false};
    for (const std::string& root : {Tree + "/skip", Tree + "/skip/", Tree + "/b.iso", Tree + "/link"}) {
        SCOPED_TRACE(root);
        TOpenWatch watch;
        ASSERT_TRUE(watch.Watch(Tree + "/skip"));
        ASSERT_TRUE(watch.Watch(Tree));
        TCollect sink;
        TFolderSet entered;
        TWalker(false, stop, entered, &exclusions).Walk(root, sink);
        EXPECT_TRUE(sink.Files.empty());
        EXPECT_TRUE(sink.FolderPaths.empty());
        EXPECT_EQ(sink.ExcludedRoots, std::vector<std::string>{root});
        // The folder that holds the root is opened to reach it; nothing else.
        for (const auto& opened : watch.Opened()) EXPECT_EQ(opened, Tree) << opened;
    }
    // A pattern for files leaves no folder out, nor one for folders a file.
    TExclusions swapped;
    ASSERT_TRUE(swapped.Add({"/skip$"}, false, error)) << error;
    ASSERT_TRUE(swapped.Add({"\\.iso$"}, true, error)) << error;
    TCollect sink;
    TFolderSet entered;
    TWalker(false, stop, entered, &swapped).Walk(Tree + "/skip", sink);
    TWalker(false, stop, entered, &swapped).Walk(Tree + "/b.iso", sink);
    EXPECT_EQ(sink.Files, (std::vector<std::string>{Tree + "/skip/a", Tree + "/b.iso"}));
    EXPECT_TRUE(sink.ExcludedRoots.empty());
}

TEST_F(TScannerTest, WalkStopsWhenAsked) {
    for (int i = 0; i < 50; ++i) WriteFile(Tree + "/f" + std::to_string(i), "x");
    std::atomic<bool> stop{true};
    TCollect sink;
    TWalker(false, stop).Walk(Tree, sink);
    EXPECT_TRUE(sink.Files.empty());
}
}  // namespace
