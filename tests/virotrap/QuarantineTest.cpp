// The quarantine store: moves within and across file systems, the record,
// listing, restoring (never over a file, never a changed entry), a failing
// write, the order of syncs, what kills leave, and deep trees.
#include <dirent.h>
#include <signal.h>
#include <time.h>
#include <algorithm>
#include <functional>
#include <thread>
#include "ScannerFixture.h"
#include "virotrap/TQuarantine.h"
#include "virotrap/TSha256.h"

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
    struct stat st;
    std::string sha = fd < 0 || fstat(fd, &st) != 0 ? "" : FileSha256(fd, uint64_t(st.st_size));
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

// Runs virotrap with the call shim preloaded (log: its calls; fail: a rule for
// VT_SHIM_FAIL, or none).
TRun RunWithShim(TScannerTest& test, std::vector<std::string> args, const std::string& log,
                 const std::string& fail = "") {
    setenv("LD_PRELOAD", FS_CALL_SHIM, 1);
    setenv("ASAN_OPTIONS", AsanOptionsWithPreload().c_str(), 1);  // the test home puts it back
    setenv("VT_SHIM_LOG", log.c_str(), 1);
    if (!fail.empty()) setenv("VT_SHIM_FAIL", fail.c_str(), 1);
    struct TRunner : TScannerTest {
        using TScannerTest::Run;
    };
    TRun run = static_cast<TRunner&>(test).Run(args);
    unsetenv("LD_PRELOAD");
    unsetenv("VT_SHIM_LOG");
    unsetenv("VT_SHIM_FAIL");
    return run;
}

// A record that cannot be written (the disk fails as its name is made) leaves
// the file in place and nothing in the store, on one file system or two.
TEST_F(QuarantineTest, ARecordThatCannotBeWrittenLeavesTheFileInPlace) {
    std::string other = OtherFileSystem(Dir);
    for (const std::string& data : {Dir + "/data", other}) {
        if (data.empty()) continue;
        SCOPED_TRACE(data);
        Data = data;
        WriteFile(Tree + "/a.com", Eicar());
        TRun run = RunWithShim(*this, {Tree, "/g", "/f"}, Dir + "/log", "renameat:.rec");
        EXPECT_EQ(run.Exit, 1);
        EXPECT_NE(run.Output.find("a.com - cannot move to quarantine: cannot write the record"), std::string::npos)
            << run.Output;
        EXPECT_EQ(ReadFile(Tree + "/a.com"), Eicar());
        std::string store = data + "/virotrap/quarantine";
        EXPECT_TRUE(Names(store, "").empty()) << "left in the store: " << ReadFile(Dir + "/log");
    }
    if (!other.empty()) Shell("rm -rf " + Quote(other));
}

// Across file systems the copy is synced before it takes its name in the
// store, and the store's folder before the original goes.
TEST_F(QuarantineTest, TheCopyIsSyncedBeforeItIsRenamedAndTheOriginalRemoved) {
    std::string other = OtherFileSystem(Dir);
    if (other.empty()) GTEST_SKIP() << "no second writable file system";
    Data = other;
    WriteFile(Tree + "/a.com", Eicar());
    TRun run = RunWithShim(*this, {Tree, "/g", "/f"}, Dir + "/log");
    ASSERT_EQ(run.Exit, 1) << run.Output;
    std::string store = other + "/virotrap/quarantine";
    auto ids = Names(store, ".dat");
    ASSERT_EQ(ids.size(), 1u);
    std::vector<std::string> log;
    {
        std::istringstream in(ReadFile(Dir + "/log"));
        for (std::string line; std::getline(in, line);) log.push_back(line);
    }
    auto at = [&](const std::string& line) { return size_t(std::find(log.begin(), log.end(), line) - log.begin()); };
    size_t syncCopy = at("fsync " + store + "/" + ids[0] + ".part");
    size_t rename = at("rename " + store + "/" + ids[0] + ".part " + store + "/" + ids[0] + ".dat");
    size_t unlink = at("unlink " + Tree + "/a.com");
    ASSERT_LT(unlink, log.size()) << ReadFile(Dir + "/log");
    EXPECT_LT(syncCopy, rename);
    EXPECT_LT(rename, unlink);
    EXPECT_NE(std::find(log.begin() + long(rename), log.begin() + long(unlink), "fsync " + store),
              log.begin() + long(unlink))
        << "the store's folder is not synced between the rename and the unlink";
    Shell("rm -rf " + Quote(other));
}

// A store entry changed since its move is never restored: the run ends at
// once with exit 2 and nothing is made at the original place.
TEST_F(QuarantineTest, ChangedEntriesAreNotRestored) {
    struct TRow {
        const char* Name;
        const char* Change;  // a shell command in the store, $ID the entry
    };
    const TRow rows[] = {
        {"its bytes", "printf Y | dd of=$ID.dat bs=1 seek=3 conv=notrunc 2>/dev/null"},
        {"grown to 15 TiB", "truncate -s 15T $ID.dat"},
        {"its data a link to a copy", "cp $ID.dat ../copy && rm $ID.dat && ln -s ../copy $ID.dat"},
        {"the size in its record", "sed -i 's/^size=.*/size=1/' $ID.rec"},
        {"the hash in its record", "sed -i 's/^sha256=./sha256=0/' $ID.rec"},
    };
    std::string store = Data + "/virotrap/quarantine";
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        WriteFile(Tree + "/a.com", Eicar() + "padding");
        ASSERT_EQ(Run({Tree, "/g", "/f"}).Exit, 1);
        auto ids = Names(store, ".rec");
        ASSERT_EQ(ids.size(), 1u);
        ASSERT_EQ(Shell("cd " + Quote(store) + " && ID=" + ids[0] + " && " + row.Change), 0);
        timespec t0, t1;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        TRun restore = Run({"--restore", ids[0]}, "", false);
        clock_gettime(CLOCK_MONOTONIC, &t1);
        EXPECT_LT(t1.tv_sec - t0.tv_sec, 10);
        EXPECT_EQ(restore.Exit, 2);
        EXPECT_EQ(restore.Output, "virotrap: the quarantined file does not match its record\n");
        EXPECT_EQ(Names(Tree, ""), std::vector<std::string>{}) << "made at the original place";
        Shell("rm -rf " + Quote(Data) + " " + Quote(Dir) + "/copy");
    }
}

// What a kill can leave in the store, each kind planted: at the next start
// that uses the store, a copy or a record being written goes, a record whose
// move never happened goes, data that lost its record gets one, and a
// restore's copy beside its target goes (with the entry, when the copy had
// already become the target). Meanwhile another program using the store keeps
// it from being put right under its feet.
TEST_F(QuarantineTest, KillLeftoversArePutRightAtTheNextStart) {
    std::string store = Data + "/virotrap/quarantine";
    WriteFile(Tree + "/kept.com", Eicar());
    WriteFile(Tree + "/restored.com", Eicar() + "2");
    ASSERT_EQ(Run({Tree, "/g", "/f"}).Exit, 1);
    auto ids = Names(store, ".rec");
    ASSERT_EQ(ids.size(), 2u);
    TQuarantineRecord first, second;
    ASSERT_TRUE(ParseRecord(ReadFile(store + "/" + ids[0] + ".rec"), first));
    ASSERT_TRUE(ParseRecord(ReadFile(store + "/" + ids[1] + ".rec"), second));
    // A restore of the first was killed while it copied; one of the second had
    // made its copy the target already.
    const std::string& kept = first.Path.find("kept") != std::string::npos ? ids[0] : ids[1];
    const std::string& restored = &kept == &ids[0] ? ids[1] : ids[0];
    WriteFile(store + "/" + kept + ".restore", "");
    WriteFile(Tree + "/.virotrap-restore-" + kept, Eicar().substr(0, 10));
    WriteFile(store + "/" + restored + ".restore", "");
    ASSERT_EQ(link((store + "/" + restored + ".dat").c_str(), (Tree + "/restored.com").c_str()), 0);
    ASSERT_EQ(link((Tree + "/restored.com").c_str(), (Tree + "/.virotrap-restore-" + restored).c_str()), 0);
    // A move killed while it copied, or while it wrote its record; one killed
    // before its rename; data whose record was lost.
    WriteFile(store + "/20260101-000000-1-0.part", "half");
    WriteFile(store + "/20260101-000000-1-1.rec.tmp", "path=/x");
    WriteFile(store + "/20260101-000000-1-2.rec", "path=" + Tree + "/gone.com\n");
    WriteFile(store + "/20260101-000000-1-3.dat", Eicar());
    WriteFile(store + "/unrelated", "not ours");

    // While another scan uses the store (it waits at its question), nothing is touched.
    WriteFile(Tree + "/asked.com", Eicar());
    std::string answer = Dir + "/answer";
    mkfifo(answer.c_str(), 0600);
    pid_t other = Start({Tree + "/asked.com", "/g", "/f", "/q", "/d:" + Database}, answer, Dir + "/asked.out");
    int key = open(answer.c_str(), O_WRONLY | O_CLOEXEC);
    for (int i = 0; i < 3000 && ReadFile(Dir + "/asked.out").find("(Y/N) ? ") == std::string::npos; ++i) usleep(10000);
    auto before = Names(store, "");
    TRun busy = Run({"--quarantine"}, "", false);
    EXPECT_EQ(Names(store, ""), before);
    (void)!write(key, "n", 1);
    close(key);
    int status;
    waitpid(other, &status, 0);
    for (const auto& line : busy.Lines()) EXPECT_EQ(line.find("gone.com"), std::string::npos) << line;

    TRun list = Run({"--quarantine"}, "", false);
    EXPECT_EQ(list.Exit, 0);
    auto names = Names(store, "");
    EXPECT_EQ(names, (std::vector<std::string>{"20260101-000000-1-3.dat", "20260101-000000-1-3.rec", kept + ".dat",
                                               kept + ".rec", "unrelated"}));
    EXPECT_EQ(Names(Tree, ""), (std::vector<std::string>{"asked.com", "restored.com"}));
    EXPECT_EQ(ReadFile(Tree + "/restored.com"), Eicar() + "2");
    auto lines = list.Lines();
    ASSERT_EQ(lines.size(), 2u) << list.Output;
    EXPECT_NE(list.Output.find("  (original place unknown)\n"), std::string::npos) << list.Output;
    EXPECT_NE(list.Output.find(Tree + "/kept.com\n"), std::string::npos) << list.Output;
    TRun lost = Run({"--restore", "20260101-000000-1-3"}, "", false);
    EXPECT_EQ(lost.Exit, 2);
    EXPECT_EQ(lost.Output, "virotrap: the file's original place is not known\n");
}

// A restore across file systems killed at any moment: after the next start the
// target is whole or absent, nothing else is beside it, and the entry is
// listed whenever the target is absent.
TEST_F(QuarantineTest, KillDuringCrossFileSystemRestore) {
    std::string other = OtherFileSystem(Dir);
    if (other.empty()) GTEST_SKIP() << "no second writable file system";
    Data = other;
    std::string store = other + "/virotrap/quarantine", file = Tree + "/big.com";
    WriteFile(file, Eicar() + std::string(48 << 20, 'z'));
    const std::string sha = Sha(file);
    ASSERT_EQ(Run({file, "/f"}).Exit, 1);
    auto ids = Names(store, ".dat");
    ASSERT_EQ(ids.size(), 1u);
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    ASSERT_EQ(Run({"--restore", ids[0]}, "", false).Exit, 0);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    long whole = (t1.tv_sec - t0.tv_sec) * 1000000000L + (t1.tv_nsec - t0.tv_nsec);
    int back = 0;
    for (int round = 0; round < 12; ++round) {
        ASSERT_EQ(Run({file, "/f"}).Exit, 1);
        ids = Names(store, ".dat");
        ASSERT_EQ(ids.size(), 1u);
        pid_t pid = Start({"--restore", ids[0]});
        long wait = whole * (round + 1) / 12;
        timespec delay{wait / 1000000000L, wait % 1000000000L};
        nanosleep(&delay, nullptr);
        kill(pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);
        TRun list = Run({"--quarantine"}, "", false);
        std::vector<std::string> beside = Names(Tree, "");
        beside.erase(std::remove(beside.begin(), beside.end(), "big.com"), beside.end());
        EXPECT_TRUE(beside.empty()) << "round " << round << ": " << beside.at(0);
        if (access(file.c_str(), F_OK) == 0) {
            ++back;
            EXPECT_EQ(Sha(file), sha) << "round " << round;
        } else {
            EXPECT_NE(list.Output.find(file), std::string::npos) << "round " << round << ": lost";
        }
        // Back to the start: the file in the tree, the store empty.
        if (access(file.c_str(), F_OK) != 0) {
            ASSERT_EQ(Run({"--restore", ids[0]}, "", false).Exit, 0);
        }
        Shell("rm -rf " + Quote(store));
    }
    RecordProperty("back", back);
    Shell("rm -rf " + Quote(other));
}

// A found file as large as a disk (sparse): the hash of a move within a file
// system, or the copy across two, gives up as soon as the program is to end,
// and leaves the file in place and nothing in the store.
TEST_F(QuarantineTest, ALongHashOrCopyStopsWhenTheProgramIsToEnd) {
    std::string other = OtherFileSystem(Dir);
    for (const std::string& data : {Dir + "/data", other}) {
        if (data.empty()) continue;
        SCOPED_TRACE(data);
        std::string file = Tree + "/big.com";
        WriteFile(file, Eicar());
        ASSERT_EQ(truncate(file.c_str(), off_t(15) << 40), 0);
        int fd = open(file.c_str(), O_RDONLY);
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        auto folder = std::make_shared<TFolderFd>(open(Tree.c_str(), O_RDONLY | O_DIRECTORY));
        TScanFile scanned{fd, uint64_t(st.st_size), file, uint64_t(st.st_dev), uint64_t(st.st_ino), folder, "big.com"};
        std::string store = data + "/virotrap/quarantine";
        TQuarantine quarantine(store);
        std::atomic<bool> stop{false};
        quarantine.SetStop(stop);
        std::thread signal([&] {
            usleep(30000);
            stop = true;
        });
        std::string id, reason;
        EXPECT_FALSE(quarantine.Move(scanned, "Eicar", id, reason));
        signal.join();
        close(fd);
        struct stat now;
        ASSERT_EQ(stat(file.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, st.st_ino);
        EXPECT_TRUE(Names(store, "").empty());
        unlink(file.c_str());
    }
    if (!other.empty()) Shell("rm -rf " + Quote(other));
}

// A tree ten thousand folders deep under a limit of 1024 open files: every
// file is found and moved (its record keeps a path far longer than PATH_MAX),
// and the deepest goes back where it was.
TEST_F(QuarantineTest, DeepTreeUnderAFileLimit) {
    ASSERT_EQ(chdir(Tree.c_str()), 0);
    std::string deepest = Tree;
    for (int i = 0; i < 10000; ++i) {
        if (i == 1 || i == 3000 || i == 6000) WriteFile("v" + std::to_string(i) + ".com", Eicar());
        ASSERT_EQ(mkdir("d", 0755), 0);
        ASSERT_EQ(chdir("d"), 0);
        deepest += "/d";
    }
    WriteFile("v10000.com", Eicar());
    deepest += "/v10000.com";
    ASSERT_EQ(chdir("/"), 0);
    FileLimit = 1024;
    TRun run = Run({Tree, "/g", "/f"});
    EXPECT_EQ(run.Exit, 1) << run.Output.substr(0, 2000);
    EXPECT_TRUE(run.Has("Files infected:           4")) << run.Output.substr(run.Output.size() - 500);
    EXPECT_TRUE(run.Has("Files cured:              4")) << run.Output.substr(run.Output.size() - 500);
    EXPECT_EQ(run.Output.find("Too many open files"), std::string::npos);
    TRun list = Run({"--quarantine"}, "", false);
    std::string id;
    for (const auto& line : list.Lines())
        if (line.size() > deepest.size() && line.compare(line.size() - deepest.size(), deepest.size(), deepest) == 0)
            id = line.substr(0, line.find(' '));
    ASSERT_FALSE(id.empty()) << "the deepest file's record lost its path";
    TRun restore = Run({"--restore", id}, "", false);
    EXPECT_EQ(restore.Exit, 0) << restore.Output.substr(0, 300);
    int fd = open(Tree.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 10000 && fd >= 0; ++i) {
        int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    EXPECT_EQ(faccessat(fd, "v10000.com", F_OK, 0), 0);
    close(fd);
}
}  // namespace
