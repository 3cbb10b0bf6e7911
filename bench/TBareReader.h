// The yardstick for the scanner's output path: the program on a new
// pseudo-terminal (forkpty), drained with poll and 64 KiB reads, nothing else.
#pragma once
#include <cstdint>
#include <string>

struct TBareRun {
    double Seconds = 0;  // from the fork until the child is reaped
    uint64_t Bytes = 0;
    uint64_t Reads = 0;
    bool Ok = false;  // started, and exited with 0
};

class TBareReader {
public:
    // Runs program without arguments, with the caller's environment.
    static TBareRun Run(const std::string& program);
};
