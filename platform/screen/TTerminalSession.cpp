#include "platform/screen/TTerminalSession.h"
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include "platform/screen/FdWrite.h"
#include "platform/screen/TerminalInfo.h"

namespace {
// State the signal handlers read: set up before they are installed, plain
// data only.
struct SessionState {
    int Fd = -1;
    termios Saved{};
    char Restore[512];
    size_t RestoreLen = 0;
    int ResizePipe[2] = {-1, -1};
};
SessionState g_state;
volatile sig_atomic_t g_active = 0;
std::atomic<TTerminalSession::BeforeExitFn> g_beforeExit{nullptr};
TTerminalSession* g_session = nullptr;
bool g_atexitRegistered = false;

constexpr int kExitSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT,
                                SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kExitSignalCount = sizeof(kExitSignals) / sizeof(kExitSignals[0]);
struct sigaction g_oldExit[kExitSignalCount];
struct sigaction g_oldWinch;
struct sigaction g_oldPipe;

static_assert(std::atomic<TTerminalSession::BeforeExitFn>::is_always_lock_free);

// Puts the terminal back; async-signal-safe. Runs at most once per session.
void RestoreTerminal() {
    if (!g_active) return;
    g_active = 0;
    WriteAll(g_state.Fd, g_state.Restore, g_state.RestoreLen);
    while (tcsetattr(g_state.Fd, TCSADRAIN, &g_state.Saved) < 0 && errno == EINTR) {
    }
}

void OnExitSignal(int sig) {
    // The scanner's process group goes first: a stuck terminal must not keep
    // it running.
    if (auto fn = g_beforeExit.load()) fn();
    RestoreTerminal();
    // The handler was installed with SA_RESETHAND: the signal, raised again,
    // is delivered with its default action once this handler returns, so the
    // exit status shows it. A fault re-executes the faulting instruction.
    raise(sig);
}

void OnResize(int) {
    int saved = errno;
    char c = 0;
    [[maybe_unused]] ssize_t n = ::write(g_state.ResizePipe[1], &c, 1);
    errno = saved;
}

void StopAtExit() {
    if (g_session) g_session->Stop();
}

void Append(std::string& s, const std::string& cap, const char* fallback) {
    s += cap.empty() ? std::string(fallback) : cap;
}
}  // namespace

void TTerminalSession::SetBeforeExit(BeforeExitFn fn) { g_beforeExit.store(fn); }

bool TTerminalSession::Start(int fd) {
    if (active_ || g_session) {
        errno = EBUSY;
        return false;
    }
    termios saved{};
    if (tcgetattr(fd, &saved) < 0) return false;

    TerminalInfo::Load(fd);
    std::string keypadOn = TerminalInfo::String("smkx");
    std::string keypadOff = TerminalInfo::String("rmkx");
    std::string start, restore;
    Append(start, TerminalInfo::String("smcup"), "\x1b[?1049h");
    start += "\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1006h";
    start += keypadOn;
    // The reverse, in reverse order.
    restore += keypadOff;
    restore += "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[?25h";
    Append(restore, TerminalInfo::String("rmcup"), "\x1b[?1049l");
    if (restore.size() > sizeof(g_state.Restore)) {
        errno = EINVAL;
        return false;
    }

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) < 0) return false;

    termios raw = saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSADRAIN, &raw) < 0) {
        int e = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        errno = e;
        return false;
    }

    g_state.Fd = fd;
    g_state.Saved = saved;
    std::memcpy(g_state.Restore, restore.data(), restore.size());
    g_state.RestoreLen = restore.size();
    g_state.ResizePipe[0] = pipeFds[0];
    g_state.ResizePipe[1] = pipeFds[1];
    g_active = 1;
    g_session = this;
    active_ = true;

    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    for (int sig : kExitSignals) sigaddset(&sa.sa_mask, sig);
    sa.sa_handler = OnExitSignal;
    sa.sa_flags = SA_RESETHAND;
    for (int i = 0; i < kExitSignalCount; ++i) sigaction(kExitSignals[i], &sa, &g_oldExit[i]);

    struct sigaction winch{};
    sigemptyset(&winch.sa_mask);
    winch.sa_handler = OnResize;
    winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &winch, &g_oldWinch);

    struct sigaction ignore{};
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &g_oldPipe);

    if (!g_atexitRegistered) {
        std::atexit(StopAtExit);
        g_atexitRegistered = true;
    }
    WriteAll(fd, start.data(), start.size());
    return true;
}

void TTerminalSession::Stop() {
    if (!active_) return;
    // Handlers first, so that none runs on a half-restored terminal.
    sigaction(SIGPIPE, &g_oldPipe, nullptr);
    sigaction(SIGWINCH, &g_oldWinch, nullptr);
    for (int i = kExitSignalCount - 1; i >= 0; --i) sigaction(kExitSignals[i], &g_oldExit[i], nullptr);
    RestoreTerminal();
    ::close(g_state.ResizePipe[0]);
    ::close(g_state.ResizePipe[1]);
    g_state.ResizePipe[0] = g_state.ResizePipe[1] = -1;
    g_state.Fd = -1;
    g_session = nullptr;
    active_ = false;
}

int TTerminalSession::ResizeFd() const { return active_ ? g_state.ResizePipe[0] : -1; }

bool TTerminalSession::TakeResize() {
    if (!active_) return false;
    bool resized = false;
    char buf[64];
    for (;;) {
        ssize_t n = ::read(g_state.ResizePipe[0], buf, sizeof buf);
        if (n > 0) {
            resized = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    return resized;
}
