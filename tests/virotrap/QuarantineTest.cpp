// The quarantine store: moves within and across file systems, the record,
// listing, restoring (never over a file), and kills during a move.
#include <dirent.h>
#include <signal.h>
#include <time.h>
#include <algorithm>
#include "ScannerFixture.h"
#include "virotrap/Quarantine.h"
#include "virotrap/Sha256.h"

namespace {
using namespace scannertest;

std::vector<std::string> Names(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(n.substr(0, n.size() - suffix.size()));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Sha(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    std::string sha = fd < 0 ? "" : FileSha256(fd);
    if (fd >= 0) close(fd);
    return sha;
}

// A folder on another file system than the tree, or empty.
std::string OtherFileSystem(const std::string& than) {
    struct stat a, b;
    if (stat(than.c_str(), &a) != 0) return "";
    for (const char* base : {"/dev/shm", "/run/user", "/var/tmp", "/tmp"}) {
        if (stat(base, &b) != 0 || b.st_dev == a.st_dev || access(base, W_OK) != 0) continue;
        std::string dir = std::string(base) + "/vtquarXXXXXX";
        if (mkdtemp(dir.data())) return dir;
    }
    return "";
}

TEST(QuarantineRecord, KeepsEveryByteOfThePath) {
    TQuarantineRecord r;
    r.Path = "/tmp/a b\n%41=x\xff\x01.com";
    r.Finding = "Eicar Test=1%";
    r.Mode = 04755;
    r.Uid = 1000;
    r.Gid = 100;
    r.Size = 68;
    r.Sha256 = std::string(64, 'a');
    r.Time = 1798067485;
    std::string text = FormatRecord(r);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
    TQuarantineRecord back;
    ASSERT_TRUE(ParseRecord(text, back));
    EXPECT_EQ(back.Path, r.Path);
    EXPECT_EQ(back.Finding, r.Finding);
    EXPECT_EQ(back.Mode, r.Mode);
    EXPECT_EQ(back.Uid, r.Uid);
    EXPECT_EQ(back.Size, r.Size);
    EXPECT_EQ(back.Sha256, r.Sha256);
    EXPECT_EQ(back.Time, r.Time);
    EXPECT_FALSE(ParseRecord("path=relative\n", back));
    EXPECT_FALSE(ParseRecord("path=/a%4\n", back));
    EXPECT_FALSE(ParseRecord("garbage\n", back));
}

class QuarantineTest : public TScannerTest {
protected:
    // Moves the tree's infected files with /f, lists and restores them, with the
    // store at dataHome.
    void MoveListRestore(const std::string& dataHome) {
        Data = dataHome;
        WriteFile(Tree + "/a.com", Eicar(), 0751);
        WriteFile(Tree + "/b c.com", Eicar() + "tail", 0600);
        WriteFile(Tree + "/clean", "clean");
        std::string sha = Sha(Tree + "/b c.com");
        TRun run = Run({Tree, "/g", "/f"});
        EXPECT_EQ(run.Exit, 1) << run.Output;
        EXPECT_TRUE(run.Has("Virus (Eicar-Test-Signature.UNOFFICIAL) " + Tree + "/a.com - moved to quarantine"))
            << run.Output;
        EXPECT_TRUE(run.Has("Files cured:              2"));
        EXPECT_NE(access((Tree + "/a.com").c_str(), F_OK), 0);
        EXPECT_NE(access((Tree + "/b c.com").c_str(), F_OK), 0);
        EXPECT_EQ(access((Tree + "/clean").c_str(), F_OK), 0);

        std::string store = dataHome + "/virotrap/quarantine";
        struct stat st;
        ASSERT_EQ(stat(store.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        auto ids = Names(store, ".rec");
        ASSERT_EQ(ids, Names(store, ".dat"));
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_TRUE(Names(store, ".part").empty());

        TRun list = Run({"--quarantine"}, "", false);
        EXPECT_EQ(list.Exit, 0);
        ASSERT_EQ(list.Lines().size(), 2u) << list.Output;
        std::string id;
        for (const auto& line : list.Lines()) {
            EXPECT_NE(line.find("  Eicar-Test-Signature.UNOFFICIAL  "), std::string::npos) << line;
            if (line.find("/b c.com") != std::string::npos) id = line.substr(0, line.find(' '));
        }
        ASSERT_FALSE(id.empty());

        // Never over a file that took the name meanwhile.
        WriteFile(Tree + "/b c.com", "new");
        TRun refused = Run({"--restore", id}, "", false);
        EXPECT_EQ(refused.Exit, 2);
        EXPECT_EQ(ReadFile(Tree + "/b c.com"), "new");
        unlink((Tree + "/b c.com").c_str());

        TRun restored = Run({"--restore", id}, "", false);
        EXPECT_EQ(restored.Exit, 0) << restored.Output;
        EXPECT_TRUE(restored.Has("Restored " + Tree + "/b c.com"));
        EXPECT_EQ(Sha(Tree + "/b c.com"), sha);
        ASSERT_EQ(stat((Tree + "/b c.com").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(Names(store, ".rec").size(), 1u);
        EXPECT_EQ(Run({"--restore", id}, "", false).Exit, 2);
        EXPECT_EQ(Run({"--restore", "../../etc/passwd"}, "", false).Exit, 2);

        // The other entry deleted for good: data and record gone, the file not back.
        TQuarantine direct(store);
        std::string left = Names(store, ".rec").at(0), path, reason;
        EXPECT_FALSE(direct.Delete("../" + left, path, reason));
        ASSERT_TRUE(direct.Delete(left, path, reason)) << reason;
        EXPECT_EQ(path, Tree + "/a.com");
        EXPECT_TRUE(Names(store, ".rec").empty());
        EXPECT_TRUE(Names(store, ".dat").empty());
        EXPECT_NE(access((Tree + "/a.com").c_str(), F_OK), 0);
        EXPECT_FALSE(direct.Delete(left, path, reason));
        EXPECT_NE(reason.find("no such quarantine entry"), std::string::npos) << reason;
    }
};

TEST_F(QuarantineTest, MoveListRestoreOnOneFileSystem) { MoveListRestore(Dir + "/data"); }

TEST_F(QuarantineTest, MoveListRestoreAcrossFileSystems) {
    std::string other = OtherFileSystem(Dir);
    if (other.empty()) GTEST_SKIP() << "no second writable file system";
    MoveListRestore(other);
    Shell("rm -rf " + Quote(other));
}

TEST_F(QuarantineTest, AskedFirstWithQ) {
    WriteFile(Tree + "/a.com", Eicar());
    WriteFile(Tree + "/b.com", Eicar());
    TRun run = Run({Tree, "/g", "/f", "/q"}, "xYn");  // a key that is neither Y nor N is passed over
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(run.Has("Files cured:              1")) << run.Output;
    auto lines = run.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](auto& l) {
                                return l.find(" - move to quarantine (Y/N) ? Y, moved to quarantine") !=
                                       std::string::npos;
                            }),
              1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](auto& l) {
                                return l.find(" - move to quarantine (Y/N) ? N, left in place") != std::string::npos;
                            }),
              1);
    EXPECT_NE(access((Tree + "/a.com").c_str(), F_OK) == 0, access((Tree + "/b.com").c_str(), F_OK) == 0);
    // No key at all (end of input) leaves the file.
    TRun none = Run({Tree, "/g", "/f", "/q"}, "");
    EXPECT_TRUE(none.Has("Files cured:              0")) << none.Output;
}

// A kill at any moment of a move across file systems leaves the file whole in
// its place or whole in the store with its record; SIGTERM also leaves no
// temporary files of the engine.
TEST_F(QuarantineTest, KillDuringCrossFileSystemMove) {
    std::string other = OtherFileSystem(Dir);
    if (other.empty()) GTEST_SKIP() << "no second writable file system";
    Data = other;
    std::string store = other + "/virotrap/quarantine", file = Tree + "/big.com";
    WriteFile(file, Eicar() + std::string(48 << 20, 'z'));
    const std::string sha = Sha(file);
    std::string temp = Dir + "/tmp";
    mkdir(temp.c_str(), 0700);
    // One whole run first: the kills are spread over its length, so that some
    // land in the load, some in the scan and some in the copy.
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    ASSERT_EQ(Run({file, "/f"}).Exit, 1);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    long whole = (t1.tv_sec - t0.tv_sec) * 1000000000L + (t1.tv_nsec - t0.tv_nsec);
    auto first = Names(store, ".dat");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(Run({"--restore", first[0]}, "", false).Exit, 0);
    int moved = 0, kept = 0;
    for (int round = 0; round < 16; ++round) {
        int sig = round % 4 == 3 ? SIGTERM : SIGKILL;
        Shell("rm -rf " + Quote(temp) + "/*");  // what earlier SIGKILLs left
        pid_t pid = Start({file, "/f", "/d:" + Database}, "/dev/null", "/dev/null", temp);
        long wait = whole * (round + 4) / 20;
        timespec delay{wait / 1000000000L, wait % 1000000000L};
        nanosleep(&delay, nullptr);
        kill(pid, sig);
        int status;
        waitpid(pid, &status, 0);

        auto recs = Names(store, ".rec"), dats = Names(store, ".dat");
        for (const auto& id : dats) {
            EXPECT_TRUE(std::binary_search(recs.begin(), recs.end(), id)) << "a file without its record";
            EXPECT_EQ(Sha(store + "/" + id + ".dat"), sha);
        }
        bool inPlace = access(file.c_str(), F_OK) == 0;
        if (inPlace) {
            EXPECT_EQ(Sha(file), sha) << "round " << round;
        }
        EXPECT_TRUE(inPlace || !dats.empty()) << "lost in round " << round;
        if (sig == SIGTERM) {
            EXPECT_TRUE(Names(temp, "").empty()) << "temporary files left";
        }
        // Back to the start for the next round.
        if (!inPlace) {
            ++moved;
            ASSERT_EQ(Run({"--restore", dats[0]}, "", false).Exit, 0);
        } else {
            ++kept;
        }
        Shell("rm -rf " + Quote(store));
    }
    Shell("rm -rf " + Quote(other));
    RecordProperty("moved", moved);
    RecordProperty("kept", kept);
}
}  // namespace
