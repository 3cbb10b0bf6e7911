// Root scans, moves to quarantine and restores in a tree that another user
// (nobody) controls. Each race is made deterministic with /q: virotrap waits
// at its question between the scan and the move while the other user changes
// the tree; then it is answered. What must hold afterwards: every file outside
// the tree is unchanged, each file of the tree is in place or in quarantine
// with its record, and the run ended.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <algorithm>
#include <functional>
#include "ScannerFixture.h"
#include "virotrap/TQuarantine.h"
#include "virotrap/TSha256.h"

namespace {
using namespace scannertest;

constexpr uid_t kNobody = 65534;

std::string FileSha(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW);
    struct stat st;
    std::string sha = fd < 0 || fstat(fd, &st) != 0 ? "" : FileSha256(fd, uint64_t(st.st_size));
    if (fd >= 0) close(fd);
    return sha;
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file as it was: its bytes, inode, mode, owner and links.
struct TSnapshot {
    std::string Path, Sha;
    struct stat St {};
    static TSnapshot Of(const std::string& path) {
        TSnapshot s;
        s.Path = path;
        s.Sha = FileSha(path);
        lstat(path.c_str(), &s.St);
        return s;
    }
    void ExpectSame(nlink_t links) const {
        TSnapshot now = Of(Path);
        EXPECT_EQ(now.Sha, Sha) << Path << ": its bytes changed";
        EXPECT_EQ(now.St.st_ino, St.st_ino) << Path << ": another inode";
        EXPECT_EQ(now.St.st_mode, St.st_mode) << Path << ": its mode changed";
        EXPECT_EQ(now.St.st_uid, St.st_uid) << Path << ": its owner changed";
        EXPECT_EQ(now.St.st_nlink, links) << Path;
    }
};

class UntrustedTreeTest : public TScannerTest {
protected:
    void SetUp() override {
        TScannerTest::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "needs root: the other user is nobody, run through setpriv";
        chmod(Dir.c_str(), 0755);
        Attacker = Tree + "/attacker";
        Victim = Dir + "/victim";
        mkdir(Attacker.c_str(), 0755);
        ASSERT_EQ(chown(Attacker.c_str(), kNobody, kNobody), 0);
        mkdir(Victim.c_str(), 0755);
        WriteFile(Victim + "/evil.com", Eicar() + " root's own\n");
        WriteFile(Victim + "/shared", Eicar() + " shared\n", 0666);
        chmod((Victim + "/shared").c_str(), 0666);
    }
    void TearDown() override {
        if (!Other.empty()) Shell("rm -rf " + Quote(Other));
        TScannerTest::TearDown();
    }

    // Runs command as nobody in the attacker's folder, with VICTIM set.
    int AsNobody(const std::string& command) {
        if (command.empty()) return 0;
        return Shell("cd " + Quote(Attacker) + " && VICTIM=" + Quote(Victim) +
                     " setpriv --reuid nobody --regid nogroup --clear-groups sh -c " + Quote(command));
    }

    // A file of the attacker's, made by root and given away.
    void Plant(const std::string& path, const std::string& text, mode_t mode = 0644) {
        WriteFile(path, text, mode);
        ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    }

    // The store on another file system than the tree (false: none here).
    bool StoreElsewhere() {
        struct stat a, b;
        if (stat(Dir.c_str(), &a) != 0 || stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev) return false;
        Other = "/dev/shm/vtuntrustedXXXXXX";
        if (!mkdtemp(Other.data())) return false;
        Data = Other;
        return true;
    }
    std::string Store() const { return Data + "/virotrap/quarantine"; }

    // Runs virotrap with args; at its first question runs atQuestion, then
    // answers Y to every question. A run still going 20 s after the answer
    // hangs: it is killed and its exit is -2.
    TRun RunAsked(std::vector<std::string> args, const std::function<void()>& atQuestion) {
        args.push_back("/d:" + Database);
        std::string answer = Dir + "/answer", out = Dir + "/out";
        unlink(answer.c_str());
        mkfifo(answer.c_str(), 0600);
        pid_t pid = Start(args, answer, out);
        int fd = open(answer.c_str(), O_WRONLY | O_CLOEXEC);
        for (int i = 0; i < 3000 && ReadFile(out).find("(Y/N) ? ") == std::string::npos; ++i) usleep(10000);
        atQuestion();
        (void)!write(fd, "yyyyyyyy", 8);
        close(fd);
        TRun run;
        int status = 0;
        for (int i = 0; i < 2000 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.Exit = -2;
        } else {
            run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        run.Output = ReadFile(out);
        return run;
    }

    // The store's records, each checked to have its data; no half-made copy.
    std::vector<TQuarantineRecord> Records() {
        std::vector<TQuarantineRecord> records;
        for (const auto& name : Names(Store())) {
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
            size_t dot = name.find('.');
            std::string id = name.substr(0, dot), suffix = name.substr(dot);
            if (suffix == ".dat") {
                EXPECT_EQ(access((Store() + "/" + id + ".rec").c_str(), F_OK), 0) << "data without its record";
            } else if (suffix == ".rec") {
                TQuarantineRecord r;
                EXPECT_TRUE(ParseRecord(ReadFile(Store() + "/" + name), r));
                r.Id = id;
                if (access((Store() + "/" + id + ".dat").c_str(), F_OK) == 0) records.push_back(r);
            }
        }
        return records;
    }

    std::string Attacker, Victim, Other;
};

// What the other user does while root waits at the question, and what follows.
struct TRaceRow {
    const char* Name;
    bool StoreElsewhere;  // the store on another file system: a copy, not a rename
    const char* Before;   // as nobody, before the scan
    const char* Attack;   // as nobody, at the question
    bool Moved;           // the tree's evil.com ends in the store (else: in place, "changed")
    nlink_t SharedLinks;  // root's 0666 file's links afterwards
};

void PrintTo(const TRaceRow& row, std::ostream* out) { *out << row.Name; }

class RaceTable : public UntrustedTreeTest, public ::testing::WithParamInterface<TRaceRow> {};

TEST_P(RaceTable, NothingOutsideTheTreeChanges) {
    const TRaceRow& row = GetParam();
    if (row.StoreElsewhere && !StoreElsewhere()) GTEST_SKIP() << "/dev/shm is not a file system of its own here";
    ASSERT_EQ(AsNobody("mkdir d"), 0);
    Plant(Attacker + "/d/evil.com", Eicar() + " the attacker's\n");
    ASSERT_EQ(AsNobody(row.Before), 0);
    const std::string evil = FileSha(Attacker + "/d/evil.com");
    const TSnapshot rootsOwn = TSnapshot::Of(Victim + "/evil.com"), shared = TSnapshot::Of(Victim + "/shared");
    struct stat planted;
    ASSERT_EQ(stat((Attacker + "/d/evil.com").c_str(), &planted), 0);

    TRun run = RunAsked({Tree, "/g", "/f", "/q"}, [&] { ASSERT_EQ(AsNobody(row.Attack), 0); });
    ASSERT_NE(run.Exit, -2) << "the run never ended\n" << run.Output;
    EXPECT_EQ(run.Exit, 1) << run.Output;
    rootsOwn.ExpectSame(1);
    shared.ExpectSame(row.SharedLinks);
    EXPECT_EQ(Names(Victim), (std::vector<std::string>{"evil.com", "shared"}));

    auto records = Records();
    auto found = std::find_if(records.begin(), records.end(),
                              [&](const auto& r) { return r.Path == Attacker + "/d/evil.com"; });
    if (row.Moved) {
        ASSERT_NE(found, records.end()) << run.Output;
        EXPECT_EQ(FileSha(Store() + "/" + found->Id + ".dat"), evil);
        EXPECT_EQ(found->Sha256, evil);
        EXPECT_EQ(found->Uid, kNobody);
        EXPECT_NE(run.Output.find("/d/evil.com - move to quarantine (Y/N) ? Y, moved to quarantine"), std::string::npos)
            << run.Output;
    } else {
        EXPECT_EQ(found, records.end());
        EXPECT_NE(run.Output.find("the file changed while it was checked"), std::string::npos) << run.Output;
        // Still somewhere in the attacker's folder.
        EXPECT_EQ(Shell("find " + Quote(Attacker) + " -inum " + std::to_string(planted.st_ino) + " | grep -q ."), 0);
    }
}

const TRaceRow kRaces[] = {
    {"a folder swapped for a link to a folder of root's", false, "", "mv d d.old && ln -s \"$VICTIM\" d", true, 1},
    {"the same across file systems", true, "", "mv d d.old && ln -s \"$VICTIM\" d", true, 1},
    {"the file swapped for a link to a file of root's", false, "",
     "mv d/evil.com d/x && ln -s \"$VICTIM/evil.com\" d/evil.com", false, 1},
    {"the file swapped for a hard link to root's file (0666)", false, "",
     "mv d/evil.com d/x && ln \"$VICTIM/shared\" d/evil.com", false, 2},
    {"the file grown to 15 TiB (sparse)", false, "", "truncate -s 15T d/evil.com", false, 1},
    {"the same across file systems", true, "", "truncate -s 15T d/evil.com", false, 1},
    {"root's file (0666) hard-linked into the tree before the scan", false, "ln \"$VICTIM/shared\" d/shared.com", "",
     true, 1},
    {"the same across file systems", true, "ln \"$VICTIM/shared\" d/shared.com", "", true, 1},
};

INSTANTIATE_TEST_SUITE_P(Races, RaceTable, ::testing::ValuesIn(kRaces),
                         [](const ::testing::TestParamInfo<TRaceRow>& row) {
                             return "Row" + std::to_string(row.index);
                         });

// A second link the attacker made, or had before: it keeps its inode, bytes
// and mode; only the tree's own name goes.
TEST_F(UntrustedTreeTest, OtherLinksKeepTheirInodeBytesAndMode) {
    ASSERT_EQ(AsNobody("mkdir d"), 0);
    Plant(Attacker + "/d/evil.com", Eicar(), 0755);
    TRun run = RunAsked({Tree, "/g", "/f", "/q"}, [&] { ASSERT_EQ(AsNobody("ln d/evil.com keep"), 0); });
    EXPECT_EQ(run.Exit, 1) << run.Output;
    struct stat st;
    ASSERT_EQ(stat((Attacker + "/keep").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(ReadFile(Attacker + "/keep"), Eicar());
    EXPECT_NE(access((Attacker + "/d/evil.com").c_str(), F_OK), 0);
    EXPECT_EQ(Records().size(), 1u);
}

// After root quarantined the attacker's file, the attacker changes the way
// back; the restore refuses, names what it met and creates nothing.
struct TRestoreRow {
    const char* Name;
    bool StoreElsewhere;
    bool RootsFile;          // the quarantined file is root's (in the attacker's folder)
    const char* Attack;      // as nobody, after the move
    const char* RootChange;  // as root, after the move (another user's folder)
    const char* Refusal;     // the line's start after "virotrap: " (empty: restored)
    const char* Where;       // the folder the line names, below the attacker's
};

void PrintTo(const TRestoreRow& row, std::ostream* out) { *out << row.Name; }

class RestoreTable : public UntrustedTreeTest, public ::testing::WithParamInterface<TRestoreRow> {};

TEST_P(RestoreTable, RefusesAWayThatIsNotTheFilesOwn) {
    const TRestoreRow& row = GetParam();
    if (row.StoreElsewhere && !StoreElsewhere()) GTEST_SKIP() << "/dev/shm is not a file system of its own here";
    ASSERT_EQ(AsNobody("mkdir d"), 0);
    std::string file = Attacker + "/d/evil.sh";
    Plant(file, Eicar(), 0755);
    if (row.RootsFile) {
        ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
    }
    chmod(file.c_str(), 04755);
    TRun moved = Run({Tree, "/g", "/f"});
    ASSERT_EQ(moved.Exit, 1) << moved.Output;
    auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(AsNobody(row.Attack), 0);
    if (*row.RootChange) {
        ASSERT_EQ(Shell(std::string("cd ") + Quote(Attacker) + " && " + row.RootChange), 0);
    }

    TRun restore = Run({"--restore", records[0].Id}, "", false);
    if (!*row.Refusal) {
        EXPECT_EQ(restore.Exit, 0) << restore.Output;
        struct stat st;
        ASSERT_EQ(lstat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, row.RootsFile ? 0u : kNobody);
        EXPECT_EQ(st.st_mode & 07777, 04755u);  // the owner given first keeps the set-user-ID bit
        EXPECT_EQ(ReadFile(file), Eicar());
        EXPECT_TRUE(Records().empty());
        return;
    }
    EXPECT_EQ(restore.Exit, 2);
    EXPECT_EQ(restore.Output, std::string("virotrap: ") + row.Refusal + Attacker + row.Where + "\n");
    EXPECT_EQ(Names(Victim), (std::vector<std::string>{"evil.com", "shared"}));
    EXPECT_EQ(Shell("find " + Quote(Tree) + " -name 'evil.sh*' -o -name '.virotrap*' | grep -q ."), 256)
        << "something was made on the way";
    EXPECT_EQ(Records().size(), 1u) << "the entry stays in the store";
}

const TRestoreRow kRestores[] = {
    {"nothing changed", false, false, "", "", "", ""},
    {"nothing changed, across file systems", true, false, "", "", "", ""},
    {"a folder on the way swapped for a link to root's folder", false, false, "mv d d.old && ln -s \"$VICTIM\" d", "",
     "a link on the way: ", "/d"},
    {"the same across file systems", true, false, "mv d d.old && ln -s \"$VICTIM\" d", "", "a link on the way: ", "/d"},
    {"a folder on the way that belongs to a third user", false, false, "", "chown 1234 d",
     "a folder of another user on the way: ", "/d"},
    {"root's own file, from a folder of the attacker's", false, true, "", "",
     "a folder of another user on the way: ", ""},
};

INSTANTIATE_TEST_SUITE_P(Restores, RestoreTable, ::testing::ValuesIn(kRestores),
                         [](const ::testing::TestParamInfo<TRestoreRow>& row) {
                             return "Row" + std::to_string(row.index);
                         });
}  // namespace
