// virotrap itself scanning through real daemons: the report's lines and the
// exit code, as a user at a terminal (or the front end) gets them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include "support/ClamdTestDaemon.h"

using namespace clamdtest;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class VirotrapDaemonTest : public scannertest::TScannerTest {
protected:
    void SetUp() override {
        TScannerTest::SetUp();
        tree_ = Tree;
        std::filesystem::create_directories(tree_ + "/sub dir");
        WriteFile(tree_ + "/eicar.com", Eicar());
        WriteFile(tree_ + "/sub dir/packed.zip", StoredZip({{"x/e.com", Eicar()}}));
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
    for (const std::string& address : {daemon.SocketPath(), daemon.TcpText()}) {
        SCOPED_TRACE(address);
        scannertest::TRun run = Virotrap({tree_, "/g", "/c:" + address});
        EXPECT_EQ(run.Exit, 1) << run.Output;
        EXPECT_TRUE(Has(run.Output, " Version ")) << run.Output;
        EXPECT_TRUE(Has(run.Output, "clamd ClamAV 1.")) << run.Output;
        EXPECT_TRUE(Has(run.Output, " at " + address + "\n")) << run.Output;
        EXPECT_TRUE(Has(run.Output, "Virus (Test.Eicar.UNOFFICIAL) " + tree_ + "/eicar.com")) << run.Output;
        EXPECT_TRUE(Has(run.Output, "Virus (Test.Eicar.UNOFFICIAL) " + tree_ + "/sub dir/packed.zip")) << run.Output;
        EXPECT_TRUE(Has(run.Output, "Files checked:           32")) << run.Output;
        EXPECT_TRUE(Has(run.Output, "Files infected:           2")) << run.Output;
    }
}

TEST_F(VirotrapDaemonTest, FindingsGoToQuarantineAsInProcess) {
    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start()) << daemon.Log();
    scannertest::TRun run = Virotrap({tree_, "/g", "/f", "/c:" + daemon.SocketPath()});
    EXPECT_EQ(run.Exit, 1) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Virus (Test.Eicar.UNOFFICIAL) " + tree_ + "/eicar.com - moved to quarantine"))
        << run.Output;
    EXPECT_FALSE(std::filesystem::exists(tree_ + "/eicar.com"));
    EXPECT_TRUE(std::filesystem::exists(tree_ + "/sub dir/clean0"));
    scannertest::TRun list = Run({"--quarantine"}, "", false);
    EXPECT_TRUE(Has(list.Output, "Test.Eicar.UNOFFICIAL  " + tree_ + "/eicar.com")) << list.Output;
}

TEST_F(VirotrapDaemonTest, TheDaemonsHeuristicFindingsAreDamagedFiles) {
    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start({.Extra = "AlertBrokenExecutables yes\n"})) << daemon.Log();
    WriteFile(tree_ + "/broken", scannertest::BrokenElf());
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
    two.Kill();
    scannertest::TRun run = Virotrap({tree_, "/g", "/c:" + one.TcpText() + "," + two.SocketPath()});
    EXPECT_EQ(run.Exit, 1) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Daemon " + two.SocketPath() + " not used: cannot connect")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Files infected:           2")) << run.Output;
    EXPECT_FALSE(Has(run.Output, "Not checked")) << run.Output;
}

TEST_F(VirotrapDaemonTest, ADaemonKilledMidScan) {
    TTestDaemon one, two;
    ASSERT_TRUE(one.Start()) << one.Log();
    ASSERT_TRUE(two.Start()) << two.Log();
    std::filesystem::create_directory(tree_ + "/many");
    for (int i = 0; i < 3000; ++i)
        WriteFile(tree_ + "/many/" + std::to_string(i), i % 100 == 7 ? Eicar() : "plain " + std::to_string(i));
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::string daemons = "/c:" + one.SocketPath() + "," + two.TcpText();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        execl(VIROTRAP_PATH, VIROTRAP_PATH, tree_.c_str(), "/g", daemons.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    // At the first finding virotrap is held while one daemon dies, then goes on.
    std::string output;
    char buf[4096];
    bool killed = false;
    for (ssize_t n; (n = read(out[0], buf, sizeof(buf))) > 0;) {
        output.append(buf, static_cast<size_t>(n));
        if (!killed && Has(output, "Virus (")) {
            kill(pid, SIGSTOP);
            one.Kill();
            kill(pid, SIGCONT);
            killed = true;
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(killed) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_TRUE(Has(output, "Daemon " + one.SocketPath() + " dropped: ")) << output;
    EXPECT_EQ(output.find("dropped"), output.rfind("dropped")) << output;
    EXPECT_TRUE(Has(output, "Files checked:         3032")) << output;
    EXPECT_TRUE(Has(output, "Files infected:          32")) << output;
    EXPECT_FALSE(Has(output, "Not checked")) << output;
}

TEST_F(VirotrapDaemonTest, NoDaemonReachable) {
    std::string tcp = "127.0.0.1:" + std::to_string(FreeTcpPort());
    scannertest::TRun run = Virotrap({tree_, "/g", "/c:" + Dir + "/none.sock", "/c:" + tcp});
    EXPECT_EQ(run.Exit, 2) << run.Output;
    EXPECT_TRUE(Has(run.Output, "No daemon answers: " + Dir + "/none.sock, " + tcp + "\n")) << run.Output;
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
    EXPECT_EQ(run.Exit, 1) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Not checked (too large for the daemon) " + tree_ + "/big.bin")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Files infected:           2")) << run.Output;
    // With /d: the in-process signatures take it.
    run = Virotrap({tree_, "/g", "/c:" + daemon.SocketPath(), "/d:" + Database});
    EXPECT_EQ(run.Exit, 1) << run.Output;
    EXPECT_TRUE(Has(run.Output, "libclamav")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Virus (Eicar-Test-Signature.UNOFFICIAL) " + tree_ + "/big.bin")) << run.Output;
    EXPECT_FALSE(Has(run.Output, "Not checked")) << run.Output;
    EXPECT_TRUE(Has(run.Output, "Files infected:           3")) << run.Output;
}

}  // namespace
