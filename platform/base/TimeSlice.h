// A thread that sleeps nearly all the time and must act at once when woken
// (the end of a scan on a signal, a key) asks the scheduler for its shortest
// time slice: a task with a shorter slice preempts a running one on waking
// instead of waiting until the running one's slice (milliseconds on a busy
// machine) is spent. No priority changes and no privilege is needed; a kernel
// without custom slices (before Linux 6.12) ignores or refuses the request,
// which then changes nothing. Processes forked by such a thread inherit it
// and ask for the usual slice again when they do long work.
#pragma once
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cstdint>

namespace timeslice {
constexpr uint64_t kShortNs = 100000;  // the least the kernel grants

// The kernel's scheduling attributes (their first version).
struct TAttributes {
    uint32_t Size = sizeof(TAttributes), Policy = 0;
    uint64_t Flags = 0;
    int32_t Nice = 0;
    uint32_t Priority = 0;
    uint64_t Runtime = 0, Deadline = 0, Period = 0;  // for the usual policies: the slice, ns
};
}  // namespace timeslice

// shortOne: the shortest slice, else the kernel's usual one. The policy, the
// nice value and a reset-on-fork flag stay as they are.
inline void AskTimeSlice(bool shortOne) {
    timeslice::TAttributes attr;
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return;
    if (attr.Policy != SCHED_OTHER && attr.Policy != SCHED_BATCH) return;  // a choice of whoever started us
    attr.Size = sizeof attr;
    attr.Flags &= 1;                                    // SCHED_FLAG_RESET_ON_FORK
    attr.Runtime = shortOne ? timeslice::kShortNs : 0;  // 0: the usual slice
    syscall(SYS_sched_setattr, 0, &attr, 0);
}

// Whether pid (0: the calling thread) runs with the shortest slice.
inline bool HasShortTimeSlice(pid_t pid = 0) {
    timeslice::TAttributes attr;
    return syscall(SYS_sched_getattr, pid, &attr, sizeof attr, 0) == 0 && attr.Runtime > 0 &&
           attr.Runtime <= timeslice::kShortNs;
}
