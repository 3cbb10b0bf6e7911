// The report's newest rows as the text window showed them, characters with their
// attributes, in a ring of a fixed number of rows: memory stays the same however
// long the report grows. Rows are numbered from the last Clear on, so a reader
// can tell which of them it already knows.
#pragma once
#include <cstdint>
#include <memory>

class TReportHistory {
public:
    static constexpr int kDefaultCapacity = 10000;
    explicit TReportHistory(int capacity = kDefaultCapacity);

    // Forgets every row; the rows pushed from now on are width cells wide.
    void Clear(int width);
    // A row of another width is cut, or filled out with blanks.
    void Push(const uint16_t* cells, int width);

    int Width() const { return width_; }
    // Row numbers: Begin() is the oldest row kept, End() one past the newest.
    uint64_t Begin() const { return end_ - count_; }
    uint64_t End() const { return end_; }
    // Begin() <= n < End().
    const uint16_t* Row(uint64_t n) const { return rows_.get() + size_t(n % uint64_t(capacity_)) * size_t(width_); }
    // Changes at every Clear: row numbers of an earlier report mean nothing now.
    uint32_t Generation() const { return generation_; }

private:
    std::unique_ptr<uint16_t[]> rows_;  // capacity_ rows, allocated at the first push
    int capacity_;
    int width_ = 0;
    uint64_t end_ = 0;
    uint64_t count_ = 0;
    uint32_t generation_ = 0;
    bool failed_ = false;  // the rows could not be allocated: nothing is kept
};
