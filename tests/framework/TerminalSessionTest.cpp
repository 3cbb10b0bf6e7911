// Taking over a pseudo-terminal and giving it back: on Stop, and when the
// process dies of a signal.
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include "platform/dos/TBufStream.h"
#include "platform/screen/TTerminalSession.h"

namespace {

// A pseudo-terminal of its own for a test: the session gets the slave end as its terminal, and
// what it writes there is read back from the master end. The destructor closes both ends, so a Pty
// must not be copied.
struct Pty {
    Pty() {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        fcntl(master, F_SETFL, O_NONBLOCK);
        // Start from a cooked terminal with some unusual settings, to see
        // they come back as they were.
        termios t;
        tcgetattr(slave, &t);
        // These differ both from the usual defaults and from raw mode (VMIN is 3 here, 1 under the
        // session), so a restore that wrote fixed values instead of the saved ones would fail the
        // comparison.
        t.c_cc[VINTR] = 5;
        t.c_cc[VMIN] = 3;
        t.c_iflag |= IXOFF;
        tcsetattr(slave, TCSANOW, &t);
    }
    ~Pty() {
        close(master);
        close(slave);
    }
    // Gathers output until the terminal has been quiet for 20 ms. With nothing written it returns
    // an empty string. The master is non-blocking, so a read that finds no data ends the loop
    // instead of hanging.
    std::string Read() {
        std::string out;
        char buf[4096];
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, 20) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, size_t(n));
        }
        return out;
    }
    int master = -1, slave = -1;
};

termios Modes(int fd) {
    termios t{};
    tcgetattr(fd, &t);
    return t;
}

void ExpectSameModes(const termios& a, const termios& b) {
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0);
    EXPECT_EQ(cfgetispeed(&a), cfgetispeed(&b));
    EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
}

// The restore sequences, each after the ones that must precede it.
void ExpectRestoreSequence(const std::string& out) {
    // All three mouse modes must be switched off in one run, and the first cursor-on sequence must
    // come after it. A failed ASSERT leaves only this helper; the calling test goes on.
    size_t mouse = out.find("\x1b[?1006l\x1b[?1002l\x1b[?1000l");
    size_t cursor = out.find("\x1b[?25h");
    ASSERT_NE(mouse, std::string::npos);
    ASSERT_NE(cursor, std::string::npos);
    EXPECT_LT(mouse, cursor);
}

TEST(TerminalSession, StartAndStopGiveTheTerminalBackExactly) {
    Pty pty;
    termios before = Modes(pty.slave);
    TTerminalSession session;
    ASSERT_TRUE(session.Start(pty.slave));
    termios raw = Modes(pty.slave);
    // Without ICANON and ISIG, keys arrive byte by byte and Ctrl-C is a byte like the others; VMIN
    // 1 lets a read return with a single byte.
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    std::string started = pty.Read();
    EXPECT_NE(started.find("\x1b[?25l"), std::string::npos);
    EXPECT_NE(started.find("\x1b[?1000h\x1b[?1002h\x1b[?1006h"), std::string::npos);

    TTerminalSession other;  // one session at a time
    EXPECT_FALSE(other.Start(pty.slave));

    session.Stop();
    ExpectSameModes(Modes(pty.slave), before);
    // This read also drains the master, so the empty read after the second Stop proves that Stop
    // wrote nothing more.
    ExpectRestoreSequence(pty.Read());
    session.Stop();  // a second Stop changes nothing
    EXPECT_EQ(pty.Read(), "");
    EXPECT_FALSE(session.Active());
}

TEST(TerminalSession, NotATerminalChangesNothing) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    TTerminalSession session;
    // The pipe's end is a valid open descriptor, so Start has to refuse it for not being a
    // terminal.
    EXPECT_FALSE(session.Start(fds[1]));
    EXPECT_FALSE(session.Active());
    EXPECT_EQ(session.ResizeFd(), -1);
    close(fds[0]);
    close(fds[1]);
}

TEST(TerminalSession, ResizeSignalWakesTheResizeDescriptor) {
    Pty pty;
    TTerminalSession session;
    ASSERT_TRUE(session.Start(pty.slave));
    int fd = session.ResizeFd();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_FALSE(session.TakeResize());
    // raise returns only after the handler has run, so both signals are in before the poll. They
    // count as one resize: the first TakeResize reports it and empties the descriptor, and the
    // last poll finds nothing.
    raise(SIGWINCH);
    raise(SIGWINCH);
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 1000), 1);
    EXPECT_TRUE(session.TakeResize());
    EXPECT_FALSE(session.TakeResize());
    EXPECT_EQ(poll(&p, 1, 0), 0);
}

// Global because WriteMarker takes no arguments. It does nothing but write, which is allowed
// inside a signal handler.
int g_markerFd = -1;
void WriteMarker() {
    char c = 'K';
    [[maybe_unused]] ssize_t n = write(g_markerFd, &c, 1);
}

TEST(TerminalSession, DeathBySignalRestoresTheTerminal) {
    // These the child raises on itself, as a crash would; the others are sent by the parent once
    // the child is ready.
    auto isCrash = [](int sig) {
        return sig == SIGSEGV || sig == SIGABRT || sig == SIGFPE || sig == SIGTRAP || sig == SIGSYS;
    };
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGPWR, SIGRTMIN + 2, SIGSEGV, SIGABRT,
                    SIGFPE, SIGTRAP, SIGSYS}) {
        SCOPED_TRACE(strsignal(sig));
        Pty pty;
        termios before = Modes(pty.slave);
        int ready[2], marker[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(marker), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // No core files from the crash signals.
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            g_markerFd = marker[1];
            TTerminalSession::SetBeforeExit(WriteMarker);
            TTerminalSession session;
            if (!session.Start(pty.slave)) _exit(2);
            char c = 'R';
            // Tells the parent that the session has started. A signal sent earlier could kill the
            // child before there was anything to restore.
            if (write(ready[1], &c, 1) != 1) _exit(3);
            if (isCrash(sig)) raise(sig);  // a crash
            // The main line's wait: a request to end is acted on when it wakes.
            for (;;) {
                TTerminalSession::ExitIfSignalled();
                poll(nullptr, 0, 20);
            }
        }
        // With the parent's copies of the write ends closed, a child that dies early gives end of
        // file on the reads below instead of blocking them for good.
        close(ready[1]);
        close(marker[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        bool crash = isCrash(sig);
        // After a crash signal the child may already be dead and the modes restored, so raw mode
        // can be checked only for the other signals.
        if (!crash) {
            EXPECT_EQ(Modes(pty.slave).c_lflag & ICANON, 0u);  // the child has it raw
            kill(pid, sig);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The child must die of the very signal it got, not exit with a code, so that whoever
        // waits for it sees the true cause.
        EXPECT_TRUE(WIFSIGNALED(status));
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), sig);
        }
        ExpectSameModes(Modes(pty.slave), before);
        ExpectRestoreSequence(pty.Read());
        EXPECT_EQ(read(marker[0], &c, 1), 1);  // the before-exit function ran
        close(ready[0]);
        close(marker[0]);
    }
}

TEST(TerminalSession, ARequestToEndActsEvenWhenTheMainLineNeverLooks) {
    Pty pty;
    termios before = Modes(pty.slave);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TTerminalSession session;
        if (!session.Start(pty.slave)) _exit(2);
        char c = 'R';
        if (write(ready[1], &c, 1) != 1) _exit(3);
        // pause returns whenever a handler has run, hence the loop: the child never ends by
        // itself.
        for (;;) pause();  // stuck: never reaches ExitIfSignalled
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);  // the watchdog ends it after 2 s
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    ExpectSameModes(Modes(pty.slave), before);
    ExpectRestoreSequence(pty.Read());
}

TEST(TerminalSession, AWriteOverTheFileSizeLimitIsAnOrdinaryError) {
    Pty pty;
    char dir[] = "/tmp/vtshell-xfsz-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/SETTINGS";
    {
        TBufStream old(file.c_str(), stCreate);
        old.Write("old", 3);
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TTerminalSession session;
        if (!session.Start(pty.slave)) _exit(2);
        // Writing past this limit raises SIGXFSZ, which kills a process by default. With the
        // signal ignored or handled, the write fails with EFBIG, and the stream has to report
        // that.
        rlimit small{100, 100};
        setrlimit(RLIMIT_FSIZE, &small);
        TBufStream out(file.c_str(), stReplace);
        std::string big(1000, 'x');
        out.Write(big.data(), big.size());
        out.Close();
        _exit(out.Status == stWriteError && out.ErrorInfo == EFBIG ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    TBufStream in(file.c_str(), stOpenRead);
    char text[3];
    in.Read(text, 3);
    EXPECT_EQ(std::string(text, 3), "old");
    int entries = 0;
    // If the directory can't be opened the loop is skipped, and the count of 0 fails the check
    // below.
    for (DIR* d = opendir(dir); d;) {
        dirent* e = readdir(d);
        if (!e) {
            closedir(d);
            break;
        }
        if (e->d_name[0] != '.' || std::strlen(e->d_name) > 2) ++entries;
    }
    EXPECT_EQ(entries, 1);  // no temporary file left beside it
    std::system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace
