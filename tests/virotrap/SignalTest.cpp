// SIGTERM at any moment, loading or scanning, ends virotrap without leaving
// libclamav's temporary files or a scan process of its own; every signal whose default ends the program
// does the same at a question, and gives the terminal back as it was.
#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include "ScannerFixture.h"

namespace {
using namespace scannertest;

size_t Entries(const std::string& dir, const std::string& prefix = "") {
    size_t n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != ".." &&
                std::string(e->d_name).rfind(prefix, 0) == 0)
                ++n;
        closedir(d);
    }
    return n;
}

// What virotrap pid left of its temporary folders: in its TMPDIR temp, or on
// the memory file system it prefers to a disk.
size_t Left(const std::string& temp, pid_t pid) {
    return Entries(temp) + Entries("/dev/shm", "virotrap-" + std::to_string(pid) + "-");
}

TEST_F(TScannerTest, SigtermLeavesNoTemporaryFiles) {
    // Enough signatures that loading takes a while, and a tree to scan after it.
    std::string db = Dir + "/db";
    mkdir(db.c_str(), 0700);
    std::string hashes;
    for (unsigned i = 0; i < 100000; ++i) {
        char line[80];
        snprintf(line, sizeof line, "%08x%08x%08x%08x:%u:Bench.Hash-%u\n", i * 2654435761u, i, ~i, i * 40503u, 1000 + i,
                 i);
        hashes += line;
    }
    WriteFile(db + "/many.hdb", hashes);
    WriteFile(db + "/test.ndb", ReadFile(Database));
    for (int i = 0; i < 300; ++i) WriteFile(Tree + "/f" + std::to_string(i), "MZ" + std::string(20000, char(i)));
    std::string temp = Dir + "/tmp";
    mkdir(temp.c_str(), 0700);
    OwnGroup = true;
    for (int round = 0; round < 8; ++round) {
        pid_t pid = Start({Tree, "/g", "/s", "/d:" + db}, "/dev/null", "/dev/null", temp);
        timespec delay{0, (5 + round * round * 8) * 1000000L};
        nanosleep(&delay, nullptr);
        kill(pid, SIGTERM);
        int status;
        waitpid(pid, &status, 0);
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) || WIFEXITED(status)) << round;
        EXPECT_EQ(Left(temp, pid), 0u) << "round " << round;
        // Its scan processes are gone with it (their starter reaps them as it ends).
        bool gone = false;
        for (int wait = 0; wait < 2000 && !gone; ++wait) {
            gone = kill(-pid, 0) != 0 && errno == ESRCH;
            if (!gone) usleep(1000);
        }
        EXPECT_TRUE(gone) << "round " << round;
        Shell("rm -rf " + Quote(temp) + "/*");
    }
}

// At a "(Y/N)" question on a plain terminal (raw, without echo while it waits)
// each ending signal gives the terminal its modes back, removes the engine's
// temporary folder and ends the program by that signal.
TEST_F(TScannerTest, EndingSignalsAtAQuestionPutTheTerminalBack) {
    WriteFile(Tree + "/a.com", Eicar());
    std::string temp = Dir + "/tmp";
    const int signals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ,
                           SIGTERM, SIGINT,  SIGHUP,  SIGQUIT, SIGIO,     SIGPWR,  SIGRTMIN + 3};
    for (int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        int master, slave;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        struct termios before;
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        std::string slavePath = ttyname(slave);
        pid_t pid = fork();
        if (pid == 0) {
            setsid();
            int tty = open(slavePath.c_str(), O_RDWR);
            dup2(tty, 0), dup2(tty, 1), dup2(tty, 2);
            struct rlimit noCore {
                0, 0
            };
            setrlimit(RLIMIT_CORE, &noCore);
            setenv("XDG_DATA_HOME", Data.c_str(), 1);
            setenv("TMPDIR", temp.c_str(), 1);
            std::string db = "/d:" + Database;
            execl(VIROTRAP_PATH, VIROTRAP_PATH, Tree.c_str(), "/g", "/f", "/q", db.c_str(), nullptr);
            _exit(127);
        }
        std::string out;
        char buf[4096];
        for (int i = 0; i < 3000 && out.find("(Y/N) ? ") == std::string::npos; ++i) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) out.append(buf, size_t(n));
            }
        }
        ASSERT_NE(out.find("(Y/N) ? "), std::string::npos) << out;
        struct termios asking;
        for (int i = 0; i < 100 && tcgetattr(slave, &asking) == 0 && (asking.c_lflag & ECHO); ++i) usleep(10000);
        EXPECT_FALSE(asking.c_lflag & ECHO) << "the question reads its key raw";
        EXPECT_EQ(Left(temp, pid), 1u) << "the engine's temporary folder";
        kill(pid, sig);
        int status = 0;
        for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "still running 10 s after the signal";
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        struct termios after;
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << "the terminal's modes were not put back";
        EXPECT_EQ(Left(temp, pid), 0u) << "the engine's temporary folder was left";
        Shell("rm -rf " + Quote(temp) + "/*");
        close(master);
        close(slave);
    }
    EXPECT_EQ(access((Tree + "/a.com").c_str(), F_OK), 0) << "a file moved without its answer";
}
}  // namespace
