// Seconds on the monotonic clock, for the benchmarks' own timing.
#pragma once
#include <time.h>

inline double NowSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
