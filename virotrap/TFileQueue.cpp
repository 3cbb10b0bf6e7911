/*
 * Numbers files and skipped lines from one counter and passes the files through a locked deque to
 * workers. Each worker has a slot in held_ with the first number it holds, and the lowest of these
 * slots and the queue's front gives the number below which all is done. Closing stops the waiting
 * but not the draining: Pop still hands out what is queued.
 */
#include "virotrap/TFileQueue.h"
#include <algorithm>
#include <limits>

namespace {
constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
}

// A capacity of 0 becomes 1, since Push would otherwise wait on an empty queue until Close.
TFileQueue::TFileQueue(size_t capacity, unsigned workers)
    : capacity_(capacity ? capacity : 1), held_(std::max(1u, workers), kNone) {}

void TFileQueue::Push(std::vector<TScanFile>& files) {
    std::unique_lock<std::mutex> hold(lock_);
    for (size_t i = 0; i < files.size(); ++i) {
        while (items_.size() >= capacity_ && !closed_) {
            pusherWaits_ = true;
            notFull_.wait(hold);
        }
        pusherWaits_ = false;
        items_.push_back({next_++, std::move(files[i])});
        issued_ = next_;
        // One worker is woken for the queue that was empty; it wakes the next
        // when it leaves files behind.
        if (sleepers_ && items_.size() == 1) notEmpty_.notify_one();
    }
    files.clear();
}

void TFileQueue::Skip() {
    std::lock_guard<std::mutex> hold(lock_);
    issued_ = ++next_;
}

bool TFileQueue::Pop(unsigned worker, std::vector<TQueuedFile>& batch, bool fast, uint64_t& done) {
    bool held = !batch.empty();
    batch.clear();
    std::unique_lock<std::mutex> hold(lock_);
    // Clearing the slot is what ends the last batch, so it must come before DoneNow, or this
    // worker's own old number would hold the result back.
    held_[worker] = kNone;
    done = DoneNow();
    if (held && items_.empty() && !closed_) return true;
    while (items_.empty() && !closed_) {
        ++sleepers_;
        hungry_ = true;
        notEmpty_.wait(hold);
        hungry_ = --sleepers_ > 0;
    }
    if (items_.empty()) {
        done = DoneNow();
        return false;
    }
    // With fast set, 10 waiting files give 5, 40 give 16, and a single one still gives 1.
    size_t take = fast ? std::clamp<size_t>(items_.size() / 2, 1, kBatch) : 1;
    held_[worker] = items_.front().Order;
    for (size_t i = 0; i < take; ++i) {
        batch.push_back(std::move(items_.front()));
        items_.pop_front();
    }
    if (pusherWaits_ && items_.size() <= capacity_ / 2) notFull_.notify_one();
    if (sleepers_ && !items_.empty()) notEmpty_.notify_one();
    return true;
}

uint64_t TFileQueue::Finish(unsigned worker, uint64_t order) {
    std::lock_guard<std::mutex> hold(lock_);
    held_[worker] = order;
    return DoneNow();
}

uint64_t TFileQueue::DoneNow() const {
    uint64_t done = items_.empty() ? issued_ : items_.front().Order;
    for (uint64_t first : held_) done = std::min(done, first);
    return done;
}

uint64_t TFileQueue::Done() {
    std::lock_guard<std::mutex> hold(lock_);
    return DoneNow();
}

void TFileQueue::Close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    notEmpty_.notify_all();
    notFull_.notify_all();
}
