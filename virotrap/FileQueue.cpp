/*
 * One mutex guards the deque and the closed flag; two condition variables wake the side whose wait
 * may be over.
 */
#include "virotrap/FileQueue.h"

void TFileQueue::Push(TScanFile&& file) {
    std::unique_lock<std::mutex> hold(lock_);
    notFull_.wait(hold, [&] { return items_.size() < capacity_ || closed_; });
    items_.push_back(std::move(file));
    notEmpty_.notify_one();
}

bool TFileQueue::Pop(TScanFile& file) {
    std::unique_lock<std::mutex> hold(lock_);
    notEmpty_.wait(hold, [&] { return !items_.empty() || closed_; });
    // Empty here means closed too, so files queued before Close are still handed out.
    if (items_.empty()) return false;
    file = std::move(items_.front());
    items_.pop_front();
    notFull_.notify_one();
    return true;
}

void TFileQueue::Close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    notEmpty_.notify_all();
    notFull_.notify_all();
}
