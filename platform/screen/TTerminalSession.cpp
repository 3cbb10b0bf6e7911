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
    termios Raw{};
    char Start[512];
    size_t StartLen = 0;
    char Restore[512];
    size_t RestoreLen = 0;
    int ResizePipe[2] = {-1, -1};
};
SessionState g_state;
volatile sig_atomic_t g_active = 0;      // the terminal is in our modes
volatile sig_atomic_t g_installed = 0;   // our handlers are in force
volatile sig_atomic_t g_exitSignal = 0;  // a request to end, not yet acted on
std::atomic<TTerminalSession::BeforeExitFn> g_beforeExit{nullptr};
std::atomic<TTerminalSession::BeforeExitFn> g_onSignalExit{nullptr};
TTerminalSession* g_session = nullptr;
bool g_atexitRegistered = false;

// Faults: the process cannot go on, so the terminal is restored from the handler.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Requests to end: acted on by the main line at its next wait (child program ended,
// settings saved, terminal restored), or from the handler when a second one
// comes or the main line does not act within kExitWatchdogSeconds.
constexpr int kRequestSignals[] = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
                                   SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,  SIGSTKFLT, SIGIO};
constexpr int kExitWatchdogSeconds = 2;

struct sigaction g_old[NSIG];
bool g_saved[NSIG];

static_assert(std::atomic<TTerminalSession::BeforeExitFn>::is_always_lock_free);

bool IsCrash(int sig) {
    for (int c : kCrashSignals)
        if (c == sig) return true;
    return false;
}

// Every signal whose default action ends the process, except SIGKILL and SIGPIPE.
template <typename F>
void ForEachExitSignal(F f) {
    for (int sig : kCrashSignals) f(sig);
    for (int sig : kRequestSignals) f(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

void SetAttr(const termios& t) {
    while (tcsetattr(g_state.Fd, TCSADRAIN, &t) < 0 && errno == EINTR) {
    }
}

// Puts the terminal back; async-signal-safe. Runs at most once per session.
void RestoreTerminal() {
    if (!g_active) return;
    g_active = 0;
    WriteAll(g_state.Fd, g_state.Restore, g_state.RestoreLen);
    SetAttr(g_state.Saved);
}

// Takes the terminal again after a stop; async-signal-safe.
void RetakeTerminal() {
    if (!g_installed || g_state.Fd < 0) return;
    SetAttr(g_state.Raw);
    WriteAll(g_state.Fd, g_state.Start, g_state.StartLen);
    g_active = 1;
}

// Delivers sig now with its default action.
void RaiseWithDefault(int sig) {
    signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
}

[[noreturn]] void DieOf(int sig) {
    if (auto fn = g_beforeExit.load()) fn();
    RestoreTerminal();
    RaiseWithDefault(sig);
    // A signal that the default action does not end (it cannot happen here).
    _exit(128 + sig);
}

void OnCrashSignal(int sig) {
    // A child program's process group goes first: a stuck terminal must not keep
    // it running. The signal, raised again, is delivered with its default
    // action once this handler returns, so the exit status (and a core) shows
    // it; a fault re-executes the faulting instruction.
    if (auto fn = g_beforeExit.load()) fn();
    RestoreTerminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

void OnResize(int) {
    int saved = errno;
    char c = 0;
    [[maybe_unused]] ssize_t n = ::write(g_state.ResizePipe[1], &c, 1);
    errno = saved;
}

void OnRequestSignal(int sig) {
    int saved = errno;
    if (g_exitSignal == 0) {
        g_exitSignal = sig;
        alarm(kExitWatchdogSeconds);
        OnResize(0);  // wakes the main line's wait, which acts on it
        errno = saved;
        return;
    }
    // A second request, or the watchdog: the main line did not act in time.
    DieOf(g_exitSignal);
}

void OnStop(int) {
    int saved = errno;
    RestoreTerminal();
    RaiseWithDefault(SIGTSTP);  // stops here until SIGCONT
    if (!g_active) {            // an orphaned process group does not stop
        RetakeTerminal();
        OnResize(0);
    }
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnStop;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, nullptr);
    errno = saved;
}

void OnContinue(int) {
    int saved = errno;
    // Whoever had the terminal meanwhile left it in its own modes and screen:
    // ours again, and everything redrawn (the resize path draws every cell).
    RetakeTerminal();
    OnResize(0);
    errno = saved;
}

void Install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    ForEachExitSignal([&](int s) { sigaddset(&sa.sa_mask, s); });
    sigaddset(&sa.sa_mask, SIGTSTP);
    sigaddset(&sa.sa_mask, SIGCONT);
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    g_saved[sig] = sigaction(sig, &sa, &g_old[sig]) == 0;
}

void Uninstall(int sig) {
    if (g_saved[sig]) sigaction(sig, &g_old[sig], nullptr);
    g_saved[sig] = false;
}

void StopAtExit() {
    if (g_session) g_session->Stop();
}

void Append(std::string& s, const std::string& cap, const char* fallback) {
    s += cap.empty() ? std::string(fallback) : cap;
}
}  // namespace

void TTerminalSession::SetOnSignalExit(BeforeExitFn fn) { g_onSignalExit.store(fn); }

void TTerminalSession::ExitIfSignalled() {
    int sig = g_exitSignal;
    if (sig == 0 || !g_installed) return;
    if (auto fn = g_onSignalExit.load()) fn();
    if (g_session) g_session->Stop();
    DieOf(sig);
}

void TTerminalSession::Suspend() {
    if (g_installed) raise(SIGTSTP);
}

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
    if (restore.size() > sizeof(g_state.Restore) || start.size() > sizeof(g_state.Start)) {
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
    g_state.Raw = raw;
    std::memcpy(g_state.Start, start.data(), start.size());
    g_state.StartLen = start.size();
    std::memcpy(g_state.Restore, restore.data(), restore.size());
    g_state.RestoreLen = restore.size();
    g_state.ResizePipe[0] = pipeFds[0];
    g_state.ResizePipe[1] = pipeFds[1];
    g_active = 1;
    g_session = this;
    active_ = true;

    g_exitSignal = 0;
    ForEachExitSignal([](int sig) { Install(sig, IsCrash(sig) ? OnCrashSignal : OnRequestSignal, 0); });
    Install(SIGTSTP, OnStop, SA_RESTART);
    Install(SIGCONT, OnContinue, SA_RESTART);
    Install(SIGWINCH, OnResize, SA_RESTART);
    // A broken pipe and a write over the file-size limit are ordinary errors.
    Install(SIGPIPE, SIG_IGN, 0);
    Install(SIGXFSZ, SIG_IGN, 0);
    g_installed = 1;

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
    g_installed = 0;
    for (int sig : {SIGXFSZ, SIGPIPE, SIGWINCH, SIGCONT, SIGTSTP}) Uninstall(sig);
    ForEachExitSignal(Uninstall);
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
