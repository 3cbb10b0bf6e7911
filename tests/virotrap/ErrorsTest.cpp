// What goes where: the report on standard output, every error on standard
// error, and the exit code; several targets in one run; the databases a run
// is given (DOS paths, folders with things in them that are no files, files
// that cannot be read).
#include <signal.h>
#include <algorithm>
#include <chrono>
#include <thread>
#include "ScannerFixture.h"

namespace {
using namespace scannertest;

class ErrorsTest : public TScannerTest {
protected:
    void SetUp() override {
        TScannerTest::SetUp();
        SplitErrors = true;
        mkdir((Tree + "/a").c_str(), 0755);
        WriteFile(Tree + "/a/one.com", Eicar());
        WriteFile(Tree + "/two.com", Eicar());
    }
    std::string Finding(const std::string& path) {
        return "Virus (Eicar-Test-Signature.UNOFFICIAL) " + Tree + path + " - left in place";
    }
};

TEST_F(ErrorsTest, ErrorsOnStandardErrorAndExitCodes) {
    mkdir((Tree + "/clean").c_str(), 0755);
    WriteFile(Tree + "/clean/words.com", "nothing\n");
    struct {
        std::vector<std::string> Args;
        bool Database;
        std::string Errors;  // the whole of standard error
        bool Report;         // a report on standard output
        int Exit;
    } cases[] = {
        {{"--bogus"}, false, "virotrap: unknown option: --bogus (try --help)\n", false, 2},
        {{Tree, "/z"}, true, "virotrap: unknown option: /z (try --help)\n", false, 2},
        {{Tree, "-r"}, true, "virotrap: unknown option: -r (try --help)\n", false, 2},
        {{}, false, "virotrap: no target given (try --help)\n", false, 2},
        {{Tree, "/d:"}, false, "virotrap: /d: needs a database file or folder (try --help)\n", false, 2},
        {{Tree, "/c:nonsense"},
         false,
         "virotrap: /c: not a socket path or HOST:PORT: nonsense (try --help)\n",
         false,
         2},
        {{"--version", "x"}, false, "virotrap: --version takes no further arguments (try --help)\n", false, 2},
        {{Tree + "/none"}, true, "virotrap: " + Tree + "/none: file or folder not found\n", false, 2},
        {{Tree, "/d:" + Dir + "/no-db"},
         false,
         "No signature database in " + Dir +
             "/no-db.\nGet the signatures with the updater: sudo apt install clamav-freshclam (it runs freshclam); "
             "or name a database with /d:PATH (in vtshell: Options, Alt-O, Additional options).\n",
         false,
         2},
        {{"--restore", "20990101-1"}, false, "", false, 2},  // its reason, checked below
        {{Tree + "/clean"}, true, "", true, 0},
        {{Tree}, true, "", true, 1},
        // A target that is not there is told; the others are still checked.
        {{Tree + "/none", Tree + "/clean"}, true, "virotrap: " + Tree + "/none: file or folder not found\n", true, 2},
        {{Tree + "/none", Tree}, true, "virotrap: " + Tree + "/none: file or folder not found\n", true, 1},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& a : c.Args) what += a + " ";
        TRun run = Run(c.Args, "", c.Database);
        EXPECT_EQ(run.Exit, c.Exit) << what << run.Output << run.Errors;
        if (c.Args.size() && c.Args[0] == "--restore") {
            EXPECT_EQ(run.Errors.rfind("virotrap: ", 0), 0u) << run.Errors;
            EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << run.Errors;
        } else {
            EXPECT_EQ(run.Errors, c.Errors) << what;
        }
        EXPECT_EQ(run.Output.find("Virotrap for Linux Version ") == 0, c.Report) << what << run.Output;
        if (!c.Report) {
            EXPECT_EQ(run.Output, "") << what;
        }
    }
    for (const char* quiet : {"--help", "--version"}) {
        TRun run = Run({quiet}, "", false);
        EXPECT_EQ(run.Exit, 0);
        EXPECT_EQ(run.Errors, "");
        EXPECT_NE(run.Output, "");
    }
}

// Several targets: each is told as it begins, in the order given, and one
// summary counts them all.
TEST_F(ErrorsTest, SeveralTargetsInOneRun) {
    TRun run = Run({Tree + "/a", "/g", Tree + "/two.com"});
    EXPECT_EQ(run.Exit, 1) << run.Output << run.Errors;
    auto lines = run.Lines();
    auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    long a = at("Checking " + Tree + "/a"), one = at(Finding("/a/one.com"));
    long b = at("Checking " + Tree + "/two.com"), two = at(Finding("/two.com"));
    EXPECT_LT(a, one) << run.Output;
    EXPECT_LT(one, b) << run.Output;
    EXPECT_LT(b, two) << run.Output;
    EXPECT_LT(two, long(lines.size())) << run.Output;
    EXPECT_TRUE(run.Has("Files checked:            2")) << run.Output;
    EXPECT_TRUE(run.Has("Files infected:           2")) << run.Output;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("Files checked:", 0) == 0; }), 1);
}

// /d: takes a DOS path as the target does.
TEST_F(ErrorsTest, DatabaseByDosPath) {
    std::string dos = "C:" + Database;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    dos.replace(dos.size() - 8, 8, "TEST.NDB");  // names match regardless of case
    TRun run = Run({Tree + "/two.com", "/d:" + dos}, "", false);
    EXPECT_EQ(run.Exit, 1) << run.Output << run.Errors;
    EXPECT_TRUE(run.Has(Finding("/two.com"))) << run.Output << run.Errors;
}

// A database folder with a FIFO and a link to a device in it: neither is
// opened (the load would hang on them); each is named, the rest loads.
TEST_F(ErrorsTest, DatabaseFolderOpensRegularFilesOnly) {
    const std::string db = Dir + "/db";
    mkdir(db.c_str(), 0755);
    WriteFile(db + "/test.ndb", ReadFile(Database));
    ASSERT_EQ(mkfifo((db + "/fifo.ndb").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (db + "/zero.hdb").c_str()), 0);
    ASSERT_EQ(symlink("test.ndb", (db + "/link.ndb").c_str()), 0);  // a link to a file is followed
    std::string in = Dir + "/stdin", out = Dir + "/stdout";
    WriteFile(in, "");
    pid_t pid = Start({Tree + "/two.com", "/d:" + db}, in, out);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the database load hangs";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string errors = ReadFile(Dir + "/stderr");
    EXPECT_NE(errors.find("Not loaded (not a regular file): " + db + "/fifo.ndb\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Not loaded (not a regular file): " + db + "/zero.hdb\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("link.ndb"), std::string::npos) << errors;
    TRun run;
    run.Output = ReadFile(out);
    EXPECT_TRUE(run.Has(Finding("/two.com"))) << run.Output;
}

// A database the run may not read names the reason.
TEST_F(ErrorsTest, UnreadableDatabaseTellsWhy) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as nobody over root's files";
    if (std::string why = ShareWithNobody(); !why.empty()) GTEST_SKIP() << why;
    chmod(Dir.c_str(), 0755);
    chmod(Tree.c_str(), 0755);
    chmod((Tree + "/two.com").c_str(), 0644);
    const std::string db = Dir + "/db";
    mkdir(db.c_str(), 0755);
    WriteFile(db + "/secret.ndb", ReadFile(Database), 0600);
    struct {
        std::string Given, Named;
    } cases[] = {{db + "/secret.ndb", db + "/secret.ndb"}, {db, db + "/secret.ndb"}};
    for (const auto& c : cases) {
        TRun run = Run({Tree + "/two.com", "/d:" + c.Given}, "", false, true);
        EXPECT_EQ(run.Exit, 2) << run.Output << run.Errors;
        EXPECT_EQ(run.Errors, "Signature database error (" + c.Named + "): Permission denied\n") << run.Errors;
    }
}
}  // namespace
