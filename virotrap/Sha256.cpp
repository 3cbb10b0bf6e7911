#include "virotrap/Sha256.h"
#include <clamav.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

std::string FileSha256(int fd) {
    void* ctx = cl_hash_init("sha256");
    if (!ctx) return "";
    std::vector<unsigned char> buf(1 << 16);
    off_t offset = 0;
    for (;;) {
        ssize_t n = pread(fd, buf.data(), buf.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            unsigned char ignored[32];
            cl_finish_hash(ctx, ignored);
            return "";
        }
        if (n == 0) break;
        cl_update_hash(ctx, buf.data(), size_t(n));
        offset += n;
    }
    unsigned char digest[32];
    cl_finish_hash(ctx, digest);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}
