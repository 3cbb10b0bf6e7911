// virotrap itself scanning through real daemons: the report's lines and the
// exit code, as a user at a terminal (or the front end) gets them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "clamd/FakeClamd.h"
#include "support/ClamdTestDaemon.h"

using namespace clamdtest;

namespace {

// Runs the virotrap program against clamd daemons started for each test, either real ones or
// scripted fakes, and matches its exit code and report text. The fixture lays out a tree of 32
// files, two of them infected, so the totals in most tests are those two numbers plus whatever the
// test adds. A test starts its daemons, passes their addresses after /c:, and looks for report
// fragments in the output. The expected exit code is 1 when something was found, 2 when nothing
// was found but a file went unchecked or no usable daemon was given, and 0 otherwise. Tests that
// need a daemon to die during a scan start virotrap in the background and wait for its first
// finding before they kill.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts occurrences that do not overlap: after a hit the search resumes behind it, so "aa" is
// found once in "aaa". The part must not be empty, because the position would then never advance.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

class VirotrapDaemonTest : public scannertest::TScannerTest {
protected:
    // The base SetUp runs first, and only then is Tree copied and filled. Tests may add files to
    // the tree afterwards, but must then raise the expected totals by the same number.
    void SetUp() override {
        TScannerTest::SetUp();
        tree_ = Tree;
        // The space in the folder name makes reported paths contain one, so a report or argument
        // that breaks at blanks would fail the path checks.
        std::filesystem::create_directories(tree_ + "/sub dir");
        WriteFile(tree_ + "/eicar.com", Eicar());
        // The test virus sits inside an archive here, so finding it needs the daemon to unpack.
        // The report names the archive and not the member x/e.com.
        WriteFile(tree_ + "/sub dir/packed.zip", StoredZip({{"x/e.com", Eicar()}}));
        // Thirty clean files plus eicar.com and packed.zip make the 32 files that the tests
        // expect.
        for (int i = 0; i < 30; ++i)
            WriteFile(tree_ + "/sub dir/clean" + std::to_string(i), "text " + std::to_string(i));
    }

    // virotrap with the daemons alone (no /d:).
    scannertest::TRun Virotrap(const std::vector<std::string>& args) { return Run(args, "", false); }

    std::string tree_;
};

TEST_F(VirotrapDaemonTest, FindsThroughTheSocketAndThroughTcp) {
    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start()) << daemon.Log();
    // One daemon listens on both addresses, so the same scan is done twice and must give the same
    // results. The trace tells which address a failure belongs to.
    for (const std::string& address : {daemon.SocketPath(), daemon.TcpText()}) {
        SCOPED_TRACE(address);
        scannertest::TRun run = Virotrap({tree_, "/g", "/c:" + address});
        EXPECT_EQ(run.Exit, 1) << run.Output;
        EXPECT_TRUE(Has(run.Output, " Version ")) << run.Output;
        EXPECT_TRUE(Has(run.Output, "clamd ClamAV 1.")) << run.Output;
        // The newline is part of the match: with a single daemon the banner line ends right after
        // its address.
        EXPECT_TRUE(Has(run.Output, " at " + address + "\n")) << run.Output;
        EXPECT_TRUE(Has(run.Output, "Virus (Test.Eicar.UNOFFICIAL) " + tree_ + "/eicar.com")) << run.Output;
        EXPECT_TRUE(Has(run.Output, "Virus (Test.Eicar.UNOFFICIAL) " + tree_ + "/sub dir/packed.zip")) << run.Output;
        // An archive counts as one file, so the total is 30 + 2 = 32 and packed.zip adds one to
        // the infected count, not one per member.
        EXPECT_TRUE(Has(run.Output, "Files checked:           32")) << run.Output;
        EXPECT_TRUE(Has(run.Output, "Files infected:           2")) << run.Output;
    }
}

TEST_F(VirotrapDaemonTest, FindingsGoToQuarantineAsInProcess) {
    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start()) << daemon.Log();
    // The /f switch is what distinguishes this run from the plain scan above, and with it the
    // finding's line ends in the quarantine note.
    scannertest::TRun run = Virotrap({tree_, "/g", "/f", "/c:" + daemon.SocketPath()});
    EXPECT_EQ(run.Exit, 1) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Virus (Test.Eicar.UNOFFICIAL) " + tree_ + "/eicar.com - moved to quarantine"))
        << run.Output;
    EXPECT_FALSE(std::filesystem::exists(tree_ + "/eicar.com"));
    // A clean neighbour must stay where it was, which shows that only findings are moved.
    EXPECT_TRUE(std::filesystem::exists(tree_ + "/sub dir/clean0"));
    // A separate run with no daemon address reads the quarantine back, so the entry must have
    // outlived the scanning process, with both the virus name and the original path.
    scannertest::TRun list = Run({"--quarantine"}, "", false);
    EXPECT_TRUE(Has(list.Output, "Test.Eicar.UNOFFICIAL  " + tree_ + "/eicar.com")) << list.Output;
}

TEST_F(VirotrapDaemonTest, TheDaemonsHeuristicFindingsAreDamagedFiles) {
    TTestDaemon daemon;
    // The option makes clamd report malformed executables under a Heuristics name, which it does
    // not do by default.
    ASSERT_TRUE(daemon.Start({.Extra = "AlertBrokenExecutables yes\n"})) << daemon.Log();
    WriteFile(tree_ + "/broken", scannertest::BrokenElf());
    // Only /x is given, without /f, so the move of the broken file is owed to /x alone. The exit
    // code proves less: the two infected files of the tree are scanned as well and would give 1 by
    // themselves.
    scannertest::TRun run = Virotrap({tree_, "/x", "/c:" + daemon.SocketPath()});
    EXPECT_EQ(run.Exit, 1) << run.Output;
    EXPECT_TRUE(
        Has(run.Output, "Virus (Heuristics.Broken.Executable) " + tree_ + "/broken - damaged, moved to quarantine"))
        << run.Output;
    EXPECT_FALSE(std::filesystem::exists(tree_ + "/broken"));
}

TEST_F(VirotrapDaemonTest, TwoDaemonsOneOfThemDead) {
    TTestDaemon one, two;
    ASSERT_TRUE(one.Start()) << one.Log();
    ASSERT_TRUE(two.Start()) << two.Log();
    // The daemon dies before virotrap starts, so the connection fails at the outset and the report
    // says "not used". A daemon lost during the scan is reported as "dropped" instead.
    two.Kill();
    scannertest::TRun run = Virotrap({tree_, "/g", "/c:" + one.TcpText() + "," + two.SocketPath()});
    EXPECT_EQ(run.Exit, 1) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Daemon " + two.SocketPath() + " not used: cannot connect")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Files infected:           2")) << run.Output;
    // The live daemon must take the whole tree; no file may be lost because it was meant for the
    // dead one.
    EXPECT_FALSE(Has(run.Output, "Not checked")) << run.Output;
}

TEST_F(VirotrapDaemonTest, ADaemonKilledMidScan) {
    TTestDaemon one, two;
    ASSERT_TRUE(one.Start()) << one.Log();
    ASSERT_TRUE(two.Start()) << two.Log();
    std::filesystem::create_directory(tree_ + "/many");
    // The remainder 7 is hit by 7, 107, up to 2907, which is 30 infected files. With the fixture's
    // own, the totals become 3000 + 32 = 3032 files and 30 + 2 = 32 infected. The first finding
    // therefore comes while plenty of files are still waiting.
    for (int i = 0; i < 3000; ++i)
        WriteFile(tree_ + "/many/" + std::to_string(i), i % 100 == 7 ? Eicar() : "plain " + std::to_string(i));
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::string daemons = "/c:" + one.SocketPath() + "," + two.TcpText();
    pid_t pid = fork();
    if (pid == 0) {
        // Both output streams go into the one pipe, so daemon messages and findings are seen
        // whichever stream they are written to.
        dup2(out[1], 1);
        dup2(out[1], 2);
        execl(VIROTRAP_PATH, VIROTRAP_PATH, tree_.c_str(), "/g", daemons.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. Leaving through _exit keeps the forked copy of the test
        // program from going on with the tests or running its exit handlers.
        _exit(127);
    }
    // The parent must give up its copy of the write end, or the read loop below would never see
    // end of file after virotrap exits.
    close(out[1]);
    // At the first finding virotrap is held while one daemon dies, then goes on.
    std::string output;
    char buf[4096];
    bool killed = false;
    for (ssize_t n; (n = read(out[0], buf, sizeof(buf))) > 0;) {
        output.append(buf, static_cast<size_t>(n));
        // The search covers all the output so far and not just the last piece, since the marker
        // may be split between two reads.
        if (!killed && Has(output, "Virus (")) {
            kill(pid, SIGSTOP);
            one.Kill();
            kill(pid, SIGCONT);
            killed = true;
        }
    }
    close(out[0]);
    int status = 0;
    // Waiting comes after the pipe is read to its end. The other way round, virotrap could block
    // on a full pipe while the test waits for it to exit.
    waitpid(pid, &status, 0);
    // If no finding was seen, no daemon was killed and the checks below would prove nothing about
    // a loss.
    ASSERT_TRUE(killed) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_TRUE(Has(output, "Daemon " + one.SocketPath() + " dropped: ")) << output;
    // First and last position agree only if the word occurs once, so the loss is told once and not
    // for each file or connection.
    EXPECT_EQ(output.find("dropped"), output.rfind("dropped")) << output;
    // All 3032 files count as checked, so those in flight on the killed daemon were taken over by
    // the other one.
    EXPECT_TRUE(Has(output, "Files checked:         3032")) << output;
    EXPECT_TRUE(Has(output, "Files infected:          32")) << output;
    EXPECT_FALSE(Has(output, "Not checked")) << output;
}

TEST_F(VirotrapDaemonTest, NoDaemonReachable) {
    std::string tcp = "127.0.0.1:" + std::to_string(FreeTcpPort());
    // Here /c: is given twice instead of one list with commas. Both addresses are kept, and the
    // closing line names them in the order given.
    scannertest::TRun run = Virotrap({tree_, "/g", "/c:" + Dir + "/none.sock", "/c:" + tcp});
    EXPECT_EQ(run.Exit, 2) << run.Output;
    EXPECT_TRUE(Has(run.Output, "No daemon answers: " + Dir + "/none.sock, " + tcp + "\n")) << run.Output;
    // Without a daemon or signatures the scan does not begin, so there is no summary at all.
    EXPECT_FALSE(Has(run.Output, "Files checked")) << run.Output;
    // With /d: the signatures loaded here check everything instead.
    run = Virotrap({tree_, "/g", "/c:" + Dir + "/none.sock", "/d:" + Database});
    EXPECT_EQ(run.Exit, 1) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Daemon " + Dir + "/none.sock not used: cannot connect")) << run.Output;
    EXPECT_TRUE(Has(run.Output, std::string("Version ") + VIROTRAP_VERSION + "\nlibclamav ")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Files infected:           2")) << run.Output;
    EXPECT_FALSE(Has(run.Output, "Not checked")) << run.Output;
    run = Virotrap({tree_, "/c:nonsense"});
    EXPECT_EQ(run.Exit, 2) << run.Output;
    EXPECT_TRUE(Has(run.Output, "not a socket path or HOST:PORT: nonsense")) << run.Output;
    // A name that cannot resolve: the reason, then the same end. A resolver
    // that answers nothing at all (no DNS server reachable) costs the connect
    // timeout and says so instead.
    run = Virotrap({tree_, "/c:nonexistent.invalid:3310"});
    EXPECT_EQ(run.Exit, 2) << run.Output;
    // Names under .invalid are reserved and never resolve, but how the failure shows depends on
    // the machine's resolver, so either wording passes.
    EXPECT_TRUE(
        Has(run.Output, "Daemon nonexistent.invalid:3310 not used: cannot resolve nonexistent.invalid: ") ||
        Has(run.Output, "Daemon nonexistent.invalid:3310 not used: name resolution of nonexistent.invalid timed out\n"))
        << run.Output;
    EXPECT_TRUE(Has(run.Output, "No daemon answers: nonexistent.invalid:3310\n")) << run.Output;
    run = Virotrap({tree_, "/l", "/c:nonexistent.invalid:3310"});
    EXPECT_EQ(run.Exit, 2) << run.Output;
    EXPECT_TRUE(
        Has(run.Output,
            "Демон nonexistent.invalid:3310 не используется: не удалось найти адрес nonexistent.invalid: ") ||
        Has(run.Output,
            "Демон nonexistent.invalid:3310 не используется: поиск адреса nonexistent.invalid не завершился вовремя\n"))
        << run.Output;
}

TEST_F(VirotrapDaemonTest, TooLargeForTheDaemon) {
    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start({.StreamMaxLength = "100K"})) << daemon.Log();
    // The file is 300 KB of filler with the test virus at its end, well over the 100 KB stream
    // limit. It does hold a virus, so reporting it as clean would be wrong.
    WriteFile(tree_ + "/big.bin", std::string(300 * 1024, 'z') + Eicar());
    // Not checked: listed, counted; with nothing found the exit code is 2.
    scannertest::TRun run = Virotrap({tree_ + "/big.bin", "/c:" + daemon.SocketPath()});
    EXPECT_EQ(run.Exit, 2) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Not checked (too large for the daemon) " + tree_ + "/big.bin")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Files checked:            0")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Not checked:              1")) << run.Output;
    // In Russian with /l, the daemon's lines too.
    run = Virotrap({tree_ + "/big.bin", "/l", "/c:" + daemon.SocketPath() + "," + Dir + "/none.sock"});
    EXPECT_EQ(run.Exit, 2) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Демон " + Dir + "/none.sock не используется: не удалось соединиться")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Не проверен (слишком велик для демона) " + tree_ + "/big.bin")) << run.Output;
    // Among findings it is listed and counted too.
    run = Virotrap({tree_, "/g", "/c:" + daemon.SocketPath()});
    // Findings outweigh unchecked files: the same unchecked file gave 2 on its own, and gives 1
    // beside two infected ones.
    EXPECT_EQ(run.Exit, 1) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Not checked (too large for the daemon) " + tree_ + "/big.bin")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Files infected:           2")) << run.Output;
    // With /d: the in-process signatures take it.
    run = Virotrap({tree_, "/g", "/c:" + daemon.SocketPath(), "/d:" + Database});
    EXPECT_EQ(run.Exit, 1) << run.Output;
    EXPECT_TRUE(Has(run.Output, "libclamav")) << run.Output;
    // The signature name differs from the daemon's Test.Eicar, which shows that the signatures
    // loaded by virotrap made this finding. With it the infected count goes from 2 to 3.
    EXPECT_TRUE(Has(run.Output, "Virus (Eicar-Test-Signature.UNOFFICIAL) " + tree_ + "/big.bin")) << run.Output;
    EXPECT_FALSE(Has(run.Output, "Not checked")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Files infected:           3")) << run.Output;
}

// A daemon's well-formed ERROR for a file: not checked, listed, exit 2; never clean.
TEST_F(VirotrapDaemonTest, ADaemonsErrorForAFileIsNotChecked) {
    std::string socket = Dir + "/error.sock";
    // The fake gives the same error for whatever it is sent. The report quotes the text without
    // the closing ERROR word of the protocol.
    TFakeClamd fake(socket,
                    [](const std::string&) { return TFakeClamd::TAnswer{"Error writing to temporary file ERROR"}; });
    scannertest::TRun run = Virotrap({tree_ + "/eicar.com", "/c:" + socket});
    EXPECT_EQ(run.Exit, 2) << run.Output;
    EXPECT_TRUE(run.Has("Not checked (the daemon at " + socket +
                        " could not check it: Error writing to temporary file) " + tree_ + "/eicar.com"))
        << run.Output;
    EXPECT_TRUE(Has(run.Output, "Not checked:              1")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Files checked:            0")) << run.Output;
    // With two such daemons the file goes to the second once, never back to the first.
    std::string other = Dir + "/error2.sock";
    TFakeClamd second(other, [](const std::string&) { return TFakeClamd::TAnswer{"Can't allocate memory ERROR"}; });
    run = Virotrap({tree_ + "/eicar.com", "/c:" + socket + "," + other});
    EXPECT_EQ(run.Exit, 2) << run.Output;
    // The fake's counter runs on across both scans: one stream from the first, then one to each
    // daemon in the second, 1 + 1 + 1 = 3. With the next check this also shows that the first
    // daemon was asked only once in the second scan.
    EXPECT_EQ(fake.Streams() + second.Streams(), 3);  // one before, two now
    EXPECT_EQ(second.Streams(), 1);
    // The address is left out of the match, so either daemon's error may be the one reported.
    EXPECT_TRUE(Has(run.Output, "Not checked (the daemon at ")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Not checked:              1")) << run.Output;
}

// A daemon whose temporary folder is full fails every file larger than what
// still fits: each such file is checked by the other daemon, or with /d: by the
// signatures loaded here; the failing daemon goes after three in a row.
TEST_F(VirotrapDaemonTest, AFullDaemonsFilesGoToAnother) {
    TTestDaemon full, good;
    // The limit of 16 KB lets the small files of the tree through, but each file in the big folder
    // has at least 64 KB and fails here.
    ASSERT_TRUE(full.Start({.FileSizeLimit = 16 * 1024})) << full.Log();
    ASSERT_TRUE(good.Start()) << good.Log();
    std::filesystem::create_directory(tree_ + "/big");
    // Files 0, 10, 20 and 30 carry the virus. The first scan thus has 32 + 40 = 72 files and 2 + 4
    // = 6 infected; the second covers the big folder alone and finds 4.
    for (int i = 0; i < 40; ++i)
        WriteFile(tree_ + "/big/" + std::to_string(i), std::string(64 * 1024, 'b') + (i % 10 == 0 ? Eicar() : ""));
    scannertest::TRun run = Virotrap({tree_, "/g", "/c:" + full.SocketPath() + "," + good.SocketPath()});
    EXPECT_EQ(run.Exit, 1) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Daemon " + full.SocketPath() +
                                    " dropped: could not check 3 files in a row: Error writing to temporary file"))
        << run.Output;
    EXPECT_FALSE(Has(run.Output, "Not checked")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Files checked:           72")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Files infected:           6")) << run.Output;
    // Alone, with /d: beside it.
    run = Virotrap({tree_ + "/big", "/g", "/c:" + full.SocketPath(), "/d:" + Database});
    EXPECT_EQ(run.Exit, 1) << run.Output;
    EXPECT_FALSE(Has(run.Output, "Not checked")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Files infected:           4")) << run.Output;
}

// With AlertExceedsMax the daemon tells its limits; a file over one is neither
// clean nor a finding, and never goes to quarantine.
TEST_F(VirotrapDaemonTest, TheDaemonsLimitsAreNotCheckedWhole) {
    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start({.Extra = "MaxFileSize 1M\nAlertExceedsMax yes\n"})) << daemon.Log();
    WriteFile(tree_ + "/large.bin", std::string(2 * 1024 * 1024, 'l'));
    // Both quarantine switches are on, so the file staying in place shows that a limit alert is
    // not treated as a virus or as damage.
    scannertest::TRun run = Virotrap({tree_ + "/large.bin", "/f", "/x", "/c:" + daemon.SocketPath()});
    // Unlike a file that was not checked at all, one that was not checked whole leaves the exit
    // code at 0.
    EXPECT_EQ(run.Exit, 0) << run.Output;
    EXPECT_TRUE(run.Has("Not checked whole (the daemon's file size limit): " + tree_ + "/large.bin")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Files infected:           0")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Not checked whole:        1")) << run.Output;
    EXPECT_TRUE(std::filesystem::exists(tree_ + "/large.bin"));
    run = Virotrap({tree_, "/g", "/f", "/x", "/c:" + daemon.SocketPath()});
    EXPECT_EQ(run.Exit, 1) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Files infected:           2")) << run.Output;
    // Now that real findings are moved in the same scan, the large file must still be left alone.
    EXPECT_TRUE(std::filesystem::exists(tree_ + "/large.bin"));
}

// Eight desktops at once on a daemon whose queue holds four connections: each
// waits its turn and every file is checked; none drops the daemon.
TEST_F(VirotrapDaemonTest, ManyScansShareADaemonWithASmallQueue) {
    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start({.MaxThreads = 2, .Extra = "MaxQueue 4\n"})) << daemon.Log();
    // The 300 extra files bring each scan to 332 and make the scans long enough to overlap on the
    // daemon.
    for (int i = 0; i < 300; ++i) WriteFile(tree_ + "/sub dir/more" + std::to_string(i), std::string(4000, 'm'));
    std::vector<pid_t> pids;
    std::vector<std::string> outputs;
    // All eight are started before the first is waited for; waiting inside this loop would run
    // them one after another and never fill the queue. Each writes to its own file so that the
    // reports do not mix.
    for (int i = 0; i < 8; ++i) {
        outputs.push_back(Dir + "/out" + std::to_string(i));
        pids.push_back(Start({tree_, "/g", "/c:" + daemon.SocketPath()}, "/dev/null", outputs.back()));
    }
    for (int i = 0; i < 8; ++i) {
        int status = 0;
        waitpid(pids[size_t(i)], &status, 0);
        std::string output = scannertest::ReadFile(outputs[size_t(i)]);
        EXPECT_EQ(WEXITSTATUS(status), 1) << output;
        EXPECT_TRUE(Has(output, "Files checked:          332")) << output;
        EXPECT_FALSE(Has(output, "Not checked")) << output;
        // A busy daemon must not be taken for a failed one, either during the scan or, as the next
        // check has it, when first connecting.
        EXPECT_FALSE(Has(output, "dropped")) << output;
        EXPECT_FALSE(Has(output, "not used")) << output;
    }
}

// Daemons with other signature databases give other results for a file: the
// banner names each one's, and one line says they differ.
TEST_F(VirotrapDaemonTest, DaemonsWithOtherDatabasesAreTold) {
    // The fakes call every file clean, even the infected ones, so the scans find nothing and exit
    // with 0. Only the version strings matter here.
    auto clean = [](const std::string&) { return TFakeClamd::TAnswer{"stream: OK"}; };
    std::string a = Dir + "/a.sock", b = Dir + "/b.sock";
    // The version string has engine, database number and database date between slashes; the banner
    // shows the date as 2026-12-22.
    TFakeClamd one(a, clean, "ClamAV 1.4.6/27496/Tue Dec 22 09:30:51 2026");
    TFakeClamd two(b, clean, "ClamAV 1.4.6/27490/Wed Dec 16 08:00:00 2026");
    scannertest::TRun run = Virotrap({tree_, "/g", "/c:" + a + "," + b});
    EXPECT_EQ(run.Exit, 0) << run.Output;
    EXPECT_TRUE(Has(run.Output, "clamd ClamAV 1.4.6 (database 27496 of 2026-12-22) at " + a + "; ")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "clamd ClamAV 1.4.6 (database 27490 of 2026-12-16) at " + b)) << run.Output;
    EXPECT_TRUE(run.Has("Daemons differ in their signature databases: database 27496 of 2026-12-22 at " + a +
                        "; database 27490 of 2026-12-16 at " + b))
        << run.Output;
    EXPECT_TRUE(Has(run.Output, "Files checked:           32")) << run.Output;
    // The same database: nothing said.
    TFakeClamd three(Dir + "/c.sock", clean, "ClamAV 1.4.5/27496/Tue Dec 22 09:30:51 2026");
    run = Virotrap({tree_, "/g", "/c:" + a + "," + Dir + "/c.sock"});
    EXPECT_FALSE(Has(run.Output, "differ")) << run.Output;
}

// With every daemon gone mid-scan: one line for them all and a count.
TEST_F(VirotrapDaemonTest, NoDaemonLeftIsOneLineAndACount) {
    std::filesystem::create_directory(tree_ + "/many");
    // None of the added files is infected, so the only findings are the fixture's two, however the
    // scan is cut short.
    for (int i = 0; i < 3000; ++i) WriteFile(tree_ + "/many/" + std::to_string(i), "plain " + std::to_string(i));
    // Each round needs fresh daemons, since the round before killed its own, and its own output
    // file, since a finding left from an earlier report would end the wait too soon.
    for (bool withDatabase : {false, true}) {
        SCOPED_TRACE(withDatabase ? "with /d:" : "daemons alone");
        TTestDaemon one, two;
        ASSERT_TRUE(one.Start()) << one.Log();
        ASSERT_TRUE(two.Start()) << two.Log();
        std::vector<std::string> args = {tree_, "/g", "/c:" + one.SocketPath() + "," + two.SocketPath()};
        if (withDatabase) args.push_back("/d:" + Database);
        std::string out = Dir + (withDatabase ? "/out-d" : "/out");
        pid_t pid = Start(args, "/dev/null", out);
        // Waits for the first finding by rereading the report, at most 3000 times 20 ms, about a
        // minute. The kill then falls within the scan, and at least one finding is already told.
        for (int i = 0; i < 3000 && !Has(scannertest::ReadFile(out), "Virus ("); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Both signals are sent before either Kill call, so the second daemon gets as little time
        // as possible to go on alone after the first.
        kill(one.Pid(), SIGKILL);
        kill(two.Pid(), SIGKILL);
        one.Kill();
        two.Kill();
        int status = 0;
        waitpid(pid, &status, 0);
        std::string output = scannertest::ReadFile(out);
        // Each daemon is reported as lost exactly once, however many files or connections it had
        // open.
        EXPECT_EQ(Count(output, " dropped: "), 2u) << output;
        if (withDatabase) {
            EXPECT_EQ(WEXITSTATUS(status), 1) << output;
            EXPECT_EQ(Count(output, "No daemon is left: the signatures loaded here check the remaining files.\n"), 1u)
                << output;
            // A file in flight on both as they died is not risked a third time;
            // the rest the signatures loaded here check.
            EXPECT_EQ(Count(output, "Not checked ("), Count(output, "Not checked (it ended a daemon) ")) << output;
            EXPECT_LT(Count(output, "Not checked ("), 10u) << output;
            EXPECT_TRUE(Has(output, "Files infected:           2")) << output;
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 1) << output;  // the findings before tell first
            EXPECT_EQ(Count(output, "No daemon is left: the remaining files are not checked.\n"), 1u) << output;
            // Only files in flight as the daemons died may have lines of their own.
            EXPECT_LT(Count(output, "Not checked ("), 10u) << output;
            // The number itself is left out of the match, because how many files remain depends on
            // when the daemons died.
            EXPECT_TRUE(Has(output, "Not checked:          ")) << output;
        }
    }
}

}  // namespace
