// A child process on a new pseudo-terminal: its own session and process group,
// the terminal as its controlling terminal and its fds 0 to 2, explicit terminal
// modes, default signal handling and no other inherited descriptor.
#pragma once
#include <signal.h>
#include <sys/types.h>
#include <string>
#include <vector>

class TPtyChild {
public:
    TPtyChild() = default;
    ~TPtyChild();
    TPtyChild(const TPtyChild&) = delete;
    TPtyChild& operator=(const TPtyChild&) = delete;

    // Starts path with argv (argv[0] included) and our environment with TERM=dumb,
    // COLUMNS and LINES of rows x cols and no TERMCAP, on a terminal of that size. Returns 0 or a DOS error code (8
    // when the system is out of processes or terminals, else from the failed exec).
    int Spawn(const std::string& path, const std::vector<std::string>& argv, int rows, int cols);

    // Whether the child has ended (without reaping it, so its process group id
    // stays taken while the group is killed).
    bool Ended();
    // Sends sig to the whole process group.
    void SignalGroup(int sig);
    // Waits for the child and reaps it.
    void Reap();
    // The terminal's new size (rows x cols); the child's foreground group is told
    // by SIGWINCH when it differs from the old one.
    void SetWindowSize(int rows, int cols);
    void CloseMaster();

    // The process group of the child that runs now (0: none), for signal handlers;
    // cleared before the child is reaped, so its id is never a stranger's.
    static volatile sig_atomic_t RunningGroup;

    int Master = -1;  // non-blocking, close-on-exec
    int PidFd = -1;   // readable once the child has ended; -1 when the kernel has none
    pid_t Pid = -1;   // also the process group id
    dev_t Tty = 0;    // the device of the child's terminal

private:
    bool reaped_ = false;
};
