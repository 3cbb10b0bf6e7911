// Milliseconds of the monotonic clock, for timeouts and intervals that a change
// of the time of day must not disturb.
#pragma once
#include <time.h>
#include <cstdint>

inline uint64_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}
