/*
 * Pushes a buffer through write() until nothing is left, sleeping in poll() while the descriptor
 * is full.
 */
#include "platform/screen/FdWrite.h"
#include <cerrno>
#include <poll.h>
#include <unistd.h>

bool WriteAll(int fd, const char* data, size_t len, uint64_t* calls) {
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (calls) ++*calls;
        if (n > 0) {
            data += n;
            len -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            int r = ::poll(&p, 1, -1);
            if (r < 0 && errno != EINTR) return false;
            // A hang-up alone is not tested here; the repeated write() then reports the error
            // itself.
            if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) {
                errno = EIO;
                return false;
            }
            continue;
        }
        // write() sets no errno when it returns 0, so one is supplied for the caller.
        if (n == 0) errno = EIO;
        return false;
    }
    return true;
}
