// SHA-256 (libcrypto's) of what is read, as 64 hex digits: of an open
// file's first bytes, or fed a piece at a time while a copy is made.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256&) = delete;
    TSha256& operator=(const TSha256&) = delete;
    void Update(const void* data, size_t size);
    // The digest of everything fed; the hash cannot be fed after.
    std::string Finish();

private:
    void* context_;
};

// Of the file's first size bytes. Empty when they cannot be read, when the
// file holds fewer, or when stop is set while it reads.
std::string FileSha256(int fd, uint64_t size, const std::atomic<bool>* stop = nullptr);
