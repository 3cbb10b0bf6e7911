#include "virotrap/ScanMemory.h"
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>

namespace {
size_t PageAligned(size_t n) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (n + page - 1) / page * page;
}
}  // namespace

// The pool is address space only until a piece is read into: its pages are
// touched then, once, and kept for the pieces after it.
TScanMemory::TScanMemory(size_t cap) : cap_(PageAligned(cap)) {
    void* pool = mmap(nullptr, cap_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pool != MAP_FAILED) {
        pool_ = static_cast<unsigned char*>(pool);
        free_[0] = cap_;
    }
}

TScanMemory::~TScanMemory() {
    if (pool_) munmap(pool_, cap_);
}

// Pieces stay below what was touched, plus the maps' share: together never
// more than the cap.
bool TScanMemory::Fits(size_t size, size_t& at) const {
    if (size == 0) return mapBytes_ + kMapBytes + touched_ <= cap_;
    for (const auto& [offset, length] : free_)
        if (length >= size) {
            at = offset;
            return std::max(touched_, offset + size) + mapBytes_ <= cap_;
        }
    return false;
}

// Waits until the request (size 0: a map) is first in line and fits. Touched
// pages above the highest piece out are given back when a map needs their room.
void TScanMemory::Wait(std::unique_lock<std::mutex>& hold, size_t size, size_t& at) {
    const uint64_t ticket = next_++;
    for (;;) {
        if (ticket == serving_) {
            if (Fits(size, at)) break;
            auto last = free_.empty() ? free_.end() : std::prev(free_.end());
            if (size == 0 && last != free_.end() && last->first + last->second == cap_ && last->first < touched_) {
                madvise(pool_ + last->first, touched_ - last->first, MADV_DONTNEED);
                touched_ = last->first;
                if (Fits(size, at)) break;
            }
        }
        turn_.wait(hold);
    }
    ++serving_;
    turn_.notify_all();
}

unsigned char* TScanMemory::Take(size_t size) {
    if (!pool_ || size == 0 || size > LargestPiece()) return nullptr;
    size = PageAligned(size);
    std::unique_lock<std::mutex> hold(lock_);
    size_t at = 0;
    Wait(hold, size, at);
    auto extent = free_.find(at);
    size_t length = extent->second;
    free_.erase(extent);
    if (length > size) free_[at + size] = length - size;
    touched_ = std::max(touched_, at + size);
    return pool_ + at;
}

void TScanMemory::Give(unsigned char* piece, size_t size) {
    size = PageAligned(size);
    size_t at = size_t(piece - pool_);
    std::lock_guard<std::mutex> hold(lock_);
    auto next = free_.lower_bound(at);
    if (next != free_.end() && next->first == at + size) {
        size += next->second;
        next = free_.erase(next);
    }
    if (next != free_.begin()) {
        auto before = std::prev(next);
        if (before->first + before->second == at) {
            before->second += size;
            turn_.notify_all();
            return;
        }
    }
    free_[at] = size;
    turn_.notify_all();
}

void TScanMemory::TakeMap() {
    std::unique_lock<std::mutex> hold(lock_);
    size_t at = 0;
    Wait(hold, 0, at);
    mapBytes_ += kMapBytes;
}

void TScanMemory::GiveMap() {
    std::lock_guard<std::mutex> hold(lock_);
    mapBytes_ -= kMapBytes;
    turn_.notify_all();
}
