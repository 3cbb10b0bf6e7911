#include "virotrap/TScanMemory.h"
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>

namespace {
constexpr size_t kHugePage = 2 << 20;

size_t Aligned(size_t n, size_t to) { return (n + to - 1) / to * to; }
size_t PageAligned(size_t n) { return Aligned(n, size_t(sysconf(_SC_PAGESIZE))); }

// Address space only, aligned for huge pages and asked for them (huge); its
// pages are touched when first read into.
unsigned char* Region(size_t size, bool huge) {
    void* at = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1,
                    0);
    if (at == MAP_FAILED) return nullptr;
    auto* start = static_cast<unsigned char*>(at);
    auto* aligned = reinterpret_cast<unsigned char*>(Aligned(reinterpret_cast<uintptr_t>(start), kHugePage));
    if (aligned > start) munmap(start, size_t(aligned - start));
    if (size_t tail = size_t(start + size + kHugePage - (aligned + size)); tail) munmap(aligned + size, tail);
    if (huge) madvise(aligned, size, MADV_HUGEPAGE);
    return aligned;
}
}  // namespace

TScanMemory::TScanMemory(unsigned buffers, size_t bufferSize, size_t cap, bool keep)
    : bufferSize_(PageAligned(bufferSize)), cap_(Aligned(cap, kHugePage)), space_(kSpace * cap_), keep_(keep) {
    buffersBytes_ = Aligned(buffers * bufferSize_, kHugePage);
    // Memory given back after each file is not worth huge pages: a piece
    // holds its file's pages alone, not the rest of its last huge page.
    if (buffers && (buffers_ = Region(buffersBytes_, keep_)))
        for (unsigned i = buffers; i-- > 0;) freeBuffers_.push_back(buffers_ + i * bufferSize_);
    if ((pool_ = Region(space_, keep_))) {
        free_[0] = space_;
        touched_.assign(space_ / kHugePage, false);
    }
}

TScanMemory::~TScanMemory() {
    if (buffers_) munmap(buffers_, buffersBytes_);
    if (pool_) munmap(pool_, space_);
}

unsigned char* TScanMemory::TakeBuffer() {
    std::lock_guard<std::mutex> hold(lock_);
    if (freeBuffers_.empty()) return nullptr;
    unsigned char* buffer = freeBuffers_.back();
    freeBuffers_.pop_back();
    return buffer;
}

void TScanMemory::GiveBuffer(unsigned char* buffer) {
    if (!buffer) return;
    std::lock_guard<std::mutex> hold(lock_);
    freeBuffers_.push_back(buffer);
}

// The pool's chunks (huge pages) a piece at [at, at + size) touches that are
// not touched yet.
size_t TScanMemory::Fresh(size_t at, size_t size) const {
    size_t fresh = 0;
    for (size_t chunk = at / kHugePage; chunk * kHugePage < at + size; ++chunk) fresh += !touched_[chunk];
    return fresh;
}

// Whether a piece of size bytes (0: a map's share) fits now, and where: the
// lowest free extent that holds it, where the chunks it touches anew, with
// those touched before and the maps' shares, stay within the cap.
bool TScanMemory::Fits(size_t size, size_t share, size_t& at) const {
    size_t resident = touchedCount_ * kHugePage + mapBytes_;
    if (size == 0) return resident + share <= cap_;
    for (const auto& [offset, length] : free_)
        if (length >= size) {
            at = offset;
            return resident + Fresh(offset, size) * kHugePage <= cap_;
        }
    return false;
}

// Gives back the touched chunks no piece lies in, the highest first, until
// want bytes more fit in the cap: pieces end up lowest, where pages stay touched.
void TScanMemory::Release(size_t want) {
    size_t resident = touchedCount_ * kHugePage + mapBytes_;
    for (auto extent = free_.rbegin(); extent != free_.rend() && resident + want > cap_; ++extent) {
        size_t first = Aligned(extent->first, kHugePage) / kHugePage;
        size_t end = (extent->first + extent->second) / kHugePage;
        for (size_t chunk = end; chunk-- > first && resident + want > cap_;) {
            if (!touched_[chunk]) continue;
            madvise(pool_ + chunk * kHugePage, kHugePage, MADV_DONTNEED);
            touched_[chunk] = false;
            --touchedCount_;
            resident -= kHugePage;
        }
    }
}

// Waits until the request (size 0: a map's share) is first in line and fits,
// giving back touched chunks that are free when that makes it fit.
void TScanMemory::Wait(std::unique_lock<std::mutex>& hold, size_t size, size_t share, size_t& at) {
    const uint64_t ticket = next_++;
    for (;;) {
        if (ticket == serving_) {
            if (Fits(size, share, at)) break;
            // What the lowest fitting extent would touch anew (a map: its share).
            size_t want = size == 0 ? share : 0;
            for (const auto& [offset, length] : free_)
                if (size && length >= size) {
                    want = Fresh(offset, size) * kHugePage;
                    break;
                }
            if (want) {
                Release(want);
                if (Fits(size, share, at)) break;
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
    Wait(hold, size, 0, at);
    auto extent = free_.find(at);
    size_t length = extent->second;
    free_.erase(extent);
    if (length > size) free_[at + size] = length - size;
    for (size_t chunk = at / kHugePage; chunk * kHugePage < at + size; ++chunk)
        if (!touched_[chunk]) {
            touched_[chunk] = true;
            ++touchedCount_;
        }
    // Pages given back after the last file: made again in one call, not
    // fault by fault as the file is read in.
    if (!keep_) madvise(pool_ + at, size, MADV_POPULATE_WRITE);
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
            if (!keep_) Release(cap_);
            turn_.notify_all();
            return;
        }
    }
    free_[at] = size;
    if (!keep_) Release(cap_);
    turn_.notify_all();
}

// A share larger than the cap is the whole cap: it waits until nothing else
// is held, never for ever.
void TScanMemory::TakeMap(size_t share) {
    share = std::min(share, cap_);
    std::unique_lock<std::mutex> hold(lock_);
    size_t at = 0;
    Wait(hold, 0, share, at);
    mapBytes_ += share;
}

void TScanMemory::GiveMap(size_t share) {
    std::lock_guard<std::mutex> hold(lock_);
    mapBytes_ -= std::min(share, cap_);
    turn_.notify_all();
}
