/*
 * Wraps one libcrypto digest context: the constructor starts it, Update feeds it, and Finish ends
 * it and writes the 32 bytes as hex. A null context marks failure at any of these steps, so a
 * caller need only test the final string for empty. FileSha256 drives them over a descriptor in
 * pieces of up to 64 KiB.
 */
#include "virotrap/TSha256.h"
#include <openssl/evp.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <vector>

TSha256::TSha256() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        context = nullptr;
    }
    context_ = context;
}

// After Finish the context is null, which EVP_MD_CTX_free accepts.
TSha256::~TSha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void TSha256::Update(const void* data, size_t size) {
    // A failed update spoils the digest: Finish then gives none.
    if (context_ && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, size) != 1) {
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
        context_ = nullptr;
    }
}

std::string TSha256::Finish() {
    // A second call ends here too, since the first frees the context.
    if (!context_) return "";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool done = EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &length) == 1 && length == 32;
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
    context_ = nullptr;
    if (!done) return "";
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        unsigned char b = digest[i];
        // High half first: byte 0xa7 gives "a", then "7".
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
        // pread takes its own offset, so the descriptor's position neither matters nor moves.
        ssize_t n = pread(fd, buf.data(), want, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        hash.Update(buf.data(), size_t(n));
        offset += uint64_t(n);
    }
    return hash.Finish();
}
