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
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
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

// shortOne: the shortest slice, else the kernel's usual one.
inline void AskTimeSlice(bool shortOne) {
    int policy = sched_getscheduler(0);
    if (policy != SCHED_OTHER && policy != SCHED_BATCH) return;  // a choice of whoever started us
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, 0);
    if (errno != 0) return;
    timeslice::TAttributes attr;
    attr.Policy = uint32_t(policy);
    attr.Nice = nice;
    attr.Runtime = shortOne ? timeslice::kShortNs : 0;  // 0: the usual slice
    syscall(SYS_sched_setattr, 0, &attr, 0);
}

// Whether pid (0: the calling thread) runs with the shortest slice.
inline bool HasShortTimeSlice(pid_t pid = 0) {
    timeslice::TAttributes attr;
    return syscall(SYS_sched_getattr, pid, &attr, sizeof attr, 0) == 0 && attr.Runtime > 0 &&
           attr.Runtime <= timeslice::kShortNs;
}
