// The processes below ours, read from /proc. The front end is a child
// subreaper, so every descendant of a child program, in whatever session or process
// group, stays below it until it is reaped; this is how a run finds them all.
#pragma once
#include <sys/types.h>

namespace processtree {

// Makes the calling process a child subreaper (idempotent).
void BecomeSubreaper();

// Fills out with up to max pids of the live or dead-but-unreaped descendants of
// root; returns how many. Async-signal-safe: only system calls and the stack.
int Descendants(pid_t root, pid_t* out, int max);

// Whether pid has begun to end (a killed process does nothing more once it
// has: the kernel's exiting flag, or its state) or is gone. Async-signal-safe.
bool Ending(pid_t pid);

// Sends sig to every descendant of root, and SIGCONT after it unless sig is
// SIGKILL. Async-signal-safe.
void SignalDescendants(pid_t root, int sig);

// Ends every descendant of root: SIGTERM (and SIGCONT, so that a stopped one can
// act on it), SIGKILL to what is left after graceMs, and reaps those that are
// root's own children (root must be the caller). Not for signal handlers.
void EndDescendants(pid_t root, int graceMs);

// Whether pid sleeps in a read of the terminal device tty: read, readv, pread
// or preadv on a descriptor of that device (or /dev/tty while tty is its
// controlling terminal), or poll, ppoll, select or pselect waiting for input
// on one.
bool ReadsTerminal(pid_t pid, dev_t tty);

}  // namespace processtree
