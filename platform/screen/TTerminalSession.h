// Takes over the terminal (raw mode, alternate screen, hidden cursor, mouse
// reporting, keypad mode) and gives it back exactly as it was: on Stop, at
// normal exit, on every signal whose default ends the process, on a crash and
// on a stop (SIGTSTP); SIGCONT takes it again and asks for a full redraw
// through the resize descriptor. SIGPIPE and SIGXFSZ are ignored.
#pragma once

class TTerminalSession {
public:
    // Called from a signal handler before the process dies; async-signal-safe
    // work only (kill()).
    using BeforeExitFn = void (*)();

    TTerminalSession() = default;
    ~TTerminalSession() { Stop(); }
    TTerminalSession(const TTerminalSession&) = delete;
    TTerminalSession& operator=(const TTerminalSession&) = delete;

    // Takes over fd's terminal. False (with errno) when fd is no terminal, a
    // session is already running, or the set-up fails; nothing is changed then.
    bool Start(int fd);
    // Gives the terminal back; does nothing when not started.
    void Stop();
    bool Active() const { return active_; }

    // Readable when the terminal was resized; -1 when not started.
    int ResizeFd() const;
    // Drains the resize descriptor; true when a resize happened since the last call.
    bool TakeResize();

    // The function the signal handlers call before the process dies (null: none).
    static void SetBeforeExit(BeforeExitFn fn);
    // Main-line work before an exit asked for by a signal (SIGTERM, SIGHUP and
    // the other non-fault signals): ending a child program, saving the settings.
    static void SetOnSignalExit(BeforeExitFn fn);
    // Called by the wait loops: when such a signal came, runs that work, gives
    // the terminal back and dies of the signal. Without a session it does nothing.
    static void ExitIfSignalled();
    // Gives the terminal back and stops the process, as SIGTSTP does (Ctrl-Z).
    static void Suspend();

private:
    bool active_ = false;
};
