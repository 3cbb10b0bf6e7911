// The hand-over from the walk to the workers, in the walk's order. Each file,
// and each line the walk reports itself, takes the next number. The walk hands
// files over a few at a time (Push), which blocks while the queue is full (so
// the folders the files hold stay few) and goes on once half of it is taken, so
// that the walk wakes once for many files, not for each; Pop ends the worker's
// last files and takes the next file, or the next few for a worker whose files
// go fast (half of what waits, up to kBatch), in one take of the lock, and
// blocks while the queue is empty, until it is closed and drained: a flood of
// small files takes the lock, and wakes a sleeping worker, once for many, while
// slow files go one by one to whichever worker is free. The queue knows which
// numbers are done: all below the first file still queued or held by a worker.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>
#include "virotrap/TEngine.h"

struct TQueuedFile {
    uint64_t Order = 0;  // its place in the walk
    TScanFile File;
};

class TFileQueue {
public:
    static constexpr size_t kBatch = 16;

    TFileQueue(size_t capacity, unsigned workers);
    // The number the walk's next file or line takes (the walk's thread only).
    uint64_t Next() const { return next_; }
    // Queues the files as the next numbers; waits while the queue is full.
    void Push(std::vector<TScanFile>& files);
    // Whether a worker waits for files now (no lock: a hint).
    bool Hungry() const { return hungry_.load(std::memory_order_relaxed); }
    // Number Next() went to a line of the walk's own, done at once.
    void Skip();
    // Worker worker is done with the files it held and takes the next file, or
    // several when fast, into batch (in order); done: every number below it is
    // done. When the queue is empty, a worker that held files returns at once
    // with none (so that what they made done is told before it sleeps).
    // False once the queue is closed and drained.
    bool Pop(unsigned worker, std::vector<TQueuedFile>& batch, bool fast, uint64_t& done);
    // Worker worker is done with every file it holds before order (all of
    // them: UINT64_MAX). Every number below the one returned is done.
    uint64_t Finish(unsigned worker, uint64_t order = UINT64_MAX);
    // Every number below this is done.
    uint64_t Done();
    void Close();

private:
    uint64_t DoneNow() const;

    const size_t capacity_;
    uint64_t next_ = 0;  // the walk's own
    bool closed_ = false;
    std::deque<TQueuedFile> items_;
    std::vector<uint64_t> held_;  // per worker: the first number it holds, UINT64_MAX for none
    uint64_t issued_ = 0;         // numbers below this were pushed or skipped
    unsigned sleepers_ = 0;
    std::atomic<bool> hungry_{false};  // sleepers_ > 0
    bool pusherWaits_ = false;
    std::mutex lock_;
    std::condition_variable notEmpty_, notFull_;
};
