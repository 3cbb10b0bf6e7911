/*
 * Writes blocks of a file on a thread of its own, so that the producer can fill the next buffer
 * meanwhile. The producer calls Buffer, fills it and calls Post; the slots form a ring, filled at
 * fill_ and written in the same order at Next. The mutex guards the slot states, but the disk work
 * runs without it. The first error or stall sets Failed for good, and Finish ends the queue.
 */
#include "scan/FileWriteQueue.h"
#include <errno.h>
#include <unistd.h>
#include <chrono>

TFileWriteQueue::TFileWriteQueue(int fd) : shared_(std::make_shared<TShared>()) {
    shared_->Fd = fd;
    for (TSlot& s : shared_->Slots) s.Data.reset(new char[kSlotSize]);
}

TFileWriteQueue::~TFileWriteQueue() { Finish(); }

bool TFileWriteQueue::Failed() const { return shared_->Failed.load(std::memory_order_relaxed); }

void TFileWriteQueue::Run(std::shared_ptr<TShared> shared) {
    std::unique_lock<std::mutex> lock(shared->Lock);
    for (;;) {
        shared->Changed.wait(lock, [&] { return shared->Ready > 0 || shared->Finishing; });
        // Ready is zero here only when Finishing is set, so the queued slots are dealt with before
        // the thread ends.
        if (shared->Ready == 0) break;
        TSlot& slot = shared->Slots[shared->Next];
        // The slot stays marked Ready during the write, which keeps Buffer from handing it out.
        lock.unlock();
        if (!shared->Failed.load(std::memory_order_relaxed)) {
            const char* p = slot.Data.get();
            size_t n = slot.Length;
            off_t at = slot.Offset;
            bool ok = true;
            while (ok && n > 0) {
                ssize_t w = pwrite(shared->Fd, p, n, at);
                if (w < 0 && errno == EINTR) continue;
                // A write of zero bytes counts as a failure, or the loop might not end. A short
                // write goes on: 600 of 1000 bytes leaves 400 at the offset plus 600.
                ok = w > 0;
                if (ok) {
                    p += w;
                    n -= size_t(w);
                    at += w;
                }
            }
            if (ok && slot.TruncateTo >= 0) ok = ftruncate(shared->Fd, slot.TruncateTo) == 0;
            if (!ok) shared->Failed.store(true, std::memory_order_relaxed);
        }
        // The slot is freed after a failure too, so that WaitForAll still sees progress.
        lock.lock();
        slot.Ready = false;
        shared->Next = (shared->Next + 1) % kSlots;
        --shared->Ready;
        shared->Changed.notify_all();
    }
    close(shared->Fd);
    shared->Fd = -1;
}

bool TFileWriteQueue::WaitForFree(std::unique_lock<std::mutex>& lock) {
    TShared& s = *shared_;
    // Each write the thread finishes frees a slot; a disk that frees none in
    // kStallMs has stopped.
    while (s.Slots[fill_].Ready && !s.Failed.load(std::memory_order_relaxed)) {
        // Progress restarts the wait, so kStallMs limits one write, not the whole queue.
        int before = s.Ready;
        if (!s.Changed.wait_for(lock, std::chrono::milliseconds(kStallMs), [&] { return s.Ready < before; })) {
            s.Failed.store(true, std::memory_order_relaxed);
        }
    }
    return !s.Failed.load(std::memory_order_relaxed);
}

char* TFileWriteQueue::Buffer() {
    if (finished_) return nullptr;
    std::unique_lock<std::mutex> lock(shared_->Lock);
    if (!WaitForFree(lock)) return nullptr;
    haveBuffer_ = true;
    return shared_->Slots[fill_].Data.get();
}

void TFileWriteQueue::Post(size_t length, off_t offset, off_t truncateTo) {
    // Without a buffer taken since the last Post there is nothing to queue.
    if (!haveBuffer_ || finished_) return;
    haveBuffer_ = false;
    {
        std::lock_guard<std::mutex> lock(shared_->Lock);
        TSlot& slot = shared_->Slots[fill_];
        slot.Length = length < kSlotSize ? length : kSlotSize;
        slot.Offset = offset;
        slot.TruncateTo = truncateTo;
        slot.Ready = true;
        ++shared_->Ready;
        fill_ = (fill_ + 1) % kSlots;
    }
    shared_->Changed.notify_all();
    // Started with the first write, so that no thread runs before there is work.
    if (!thread_.joinable()) thread_ = std::thread(Run, shared_);
}

bool TFileWriteQueue::WaitForAll(std::unique_lock<std::mutex>& lock) {
    TShared& s = *shared_;
    while (s.Ready > 0) {
        int before = s.Ready;
        if (!s.Changed.wait_for(lock, std::chrono::milliseconds(kStallMs), [&] { return s.Ready < before; })) {
            s.Failed.store(true, std::memory_order_relaxed);
            return false;
        }
    }
    return true;
}

void TFileWriteQueue::Drain() {
    std::unique_lock<std::mutex> lock(shared_->Lock);
    WaitForAll(lock);
}

void TFileWriteQueue::Finish() {
    if (finished_) return;
    finished_ = true;
    // No write was posted, so no thread exists to close the file.
    if (!thread_.joinable()) {
        close(shared_->Fd);
        shared_->Fd = -1;
        return;
    }
    bool done;
    {
        std::unique_lock<std::mutex> lock(shared_->Lock);
        done = WaitForAll(lock);
        // Set under the lock, so the thread cannot miss it between its test and its sleep.
        shared_->Finishing = true;
    }
    shared_->Changed.notify_all();
    if (done) thread_.join();
    else thread_.detach();  // stuck in a write: it keeps the shared state alive
}
