/*
 * Feeds data through a libclamav hash context and writes the 32-byte digest as lower-case hex. An
 * empty string stands for every failure, from a context that could not be made to a read cut
 * short.
 */
#include "virotrap/Sha256.h"
#include <clamav.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <vector>

TSha256::TSha256() : context_(cl_hash_init("sha256")) {}

TSha256::~TSha256() {
    if (context_) {
        unsigned char ignored[32];
        cl_finish_hash(context_, ignored);
    }
}

void TSha256::Update(const void* data, size_t size) {
    if (context_) cl_update_hash(context_, data, size);
}

std::string TSha256::Finish() {
    if (!context_) return "";
    unsigned char digest[32];
    cl_finish_hash(context_, digest);
    // cl_finish_hash has freed the context; clearing the pointer keeps the destructor from
    // finishing it again.
    context_ = nullptr;
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string FileSha256(int fd, uint64_t size, const std::atomic<bool>* stop) {
    TSha256 hash;
    std::vector<unsigned char> buf(1 << 16);
    uint64_t offset = 0;
    while (offset < size) {
        if (stop && stop->load(std::memory_order_relaxed)) return "";
        size_t want = size_t(std::min<uint64_t>(buf.size(), size - offset));
        ssize_t n = pread(fd, buf.data(), want, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        // A zero here means the file ends before size: the hash of a part is not given out.
        if (n <= 0) return "";
        hash.Update(buf.data(), size_t(n));
        offset += uint64_t(n);
    }
    return hash.Finish();
}
