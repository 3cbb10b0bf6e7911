/*
 * Reads a span with repeated pread calls, each asking only for what is still missing, so a short
 * read just costs another call.
 */
#include "virotrap/FdRead.h"
#include <unistd.h>
#include <cerrno>

ssize_t PreadAll(int fd, void* buf, size_t n, uint64_t offset) {
    auto* at = static_cast<unsigned char*>(buf);
    size_t got = 0;
    while (got < n) {
        ssize_t r = pread(fd, at + got, n - got, off_t(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += size_t(r);
    }
    return ssize_t(got);
}
