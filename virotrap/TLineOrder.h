// The report's lines of one walk in the walk's order, whichever worker gets to
// its file first: the same tree gives the same report every time. A line waits
// until every file before it is done; only lines wait (a clean file leaves
// nothing behind), so a slow file holds up lines, never the scan. One thread at
// a time prints what is ready, holding the report only for each line; the
// others leave their lines and go on.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class TReport;

class TLineOrder {
public:
    // Lines held before the walk waits for them to be printed.
    static constexpr size_t kMostHeld = 20000;

    explicit TLineOrder(TReport& report) : report_(report) {}
    // The lines of number order, before it is told done.
    void Add(uint64_t order, std::vector<std::string> lines);
    // Every number below done is done: prints the lines that waited for it.
    void Release(uint64_t done);
    // Waits until every line before order is printed (order's turn to ask a
    // question); the caller's earlier numbers must be told done.
    void WaitTurn(uint64_t order);
    // Waits while many lines are held (the walk's thread, before each file).
    void WaitRoom();

private:
    TReport& report_;
    std::mutex lock_;
    std::condition_variable printed_;
    std::map<uint64_t, std::vector<std::string>> held_;
    std::atomic<size_t> count_{0};  // lines in held_
    uint64_t done_ = 0;             // every number below is done
    uint64_t printedTo_ = 0;        // every line below is printed
    bool printing_ = false;
};
