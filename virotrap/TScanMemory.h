// The memory the in-process engine's workers read files into before libclamav
// scans them, and the cap on the bytes they hold at once.
//
// Every fresh page a scan reads into costs a page fault, and one that libclamav
// maps for a file (its page map reads each page into a zero page it touched
// first, then copies on write) makes the kernel flush the TLBs of every core the
// process runs on. So a file is scanned from memory that was touched once and
// is reused: a small file from its worker's own buffer, a larger one from a
// piece of a pool the workers share. The pool is more address space than the
// cap (kSpace times), so that a piece always finds room in one run, and what it
// holds in memory is counted in huge pages: those touched stay touched (pieces
// are taken lowest first, where pages were touched before) until a piece or a
// map would go past the cap, when free ones are given back. A file too large
// for the pool goes through libclamav's page map after all, whose reads it
// bounds (about kMapBytes): it takes that much of the cap while it is scanned.
// Pieces and maps wait, in turn, while the cap is taken.
//
// The buffers and the pool are asked for huge pages (where the system gives
// them on request): a piece's first touch is a few faults, not thousands, and
// the program's end, which frees them, takes a fraction of the time.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class TScanMemory {
public:
    // What libclamav's page map of one file holds at most (it lets pages go
    // beyond 8 MB), read ahead included.
    static constexpr size_t kMapBytes = 9 << 20;

    // buffers of bufferSize bytes for the workers; cap: bytes held at once by
    // all pieces and maps together. keep: pages a piece touched stay touched
    // for the next, on huge pages (false: on small pages, given back when the
    // piece is, in a scan process whose files the program counts against its
    // own cap).
    TScanMemory(unsigned buffers, size_t bufferSize, size_t cap, bool keep = true);
    ~TScanMemory();
    TScanMemory(const TScanMemory&) = delete;
    TScanMemory& operator=(const TScanMemory&) = delete;

    // The largest file a piece holds; a larger one goes through a page map.
    size_t LargestPiece() const { return cap_; }

    // A worker's own buffer (BufferSize() bytes), while it has a session; null
    // when every one is taken.
    unsigned char* TakeBuffer();
    void GiveBuffer(unsigned char* buffer);
    size_t BufferSize() const { return bufferSize_; }

    // A piece of size bytes (at most LargestPiece()), waiting for its turn;
    // null when the pool could not be had.
    unsigned char* Take(size_t size);
    void Give(unsigned char* piece, size_t size);
    // The cap's share for one page map (or what else holds a file's bytes,
    // share of them at most), waiting for its turn; and back.
    void TakeMap(size_t share = kMapBytes);
    void GiveMap(size_t share = kMapBytes);

private:
    static constexpr size_t kSpace = 4;

    // Under lock_.
    size_t Fresh(size_t at, size_t size) const;
    bool Fits(size_t size, size_t share, size_t& at) const;
    void Release(size_t want);
    void Wait(std::unique_lock<std::mutex>& hold, size_t size, size_t share, size_t& at);

    const size_t bufferSize_, cap_, space_;
    const bool keep_;
    unsigned char* buffers_ = nullptr;
    size_t buffersBytes_ = 0;
    std::vector<unsigned char*> freeBuffers_;
    unsigned char* pool_ = nullptr;
    std::mutex lock_;
    std::condition_variable turn_;
    std::map<size_t, size_t> free_;  // offset -> length, no two adjacent
    size_t mapBytes_ = 0;            // the maps' share out now
    std::vector<bool> touched_;      // per huge page of the pool
    size_t touchedCount_ = 0;
    uint64_t next_ = 0, serving_ = 0;
};
