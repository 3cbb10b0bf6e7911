// Loaded into virotrap with LD_PRELOAD by the tests: a read (pread) of a file
// whose path contains $VT_EIO_NAME fails with EIO once it reaches past byte
// $VT_EIO_AFTER (0 when unset), as a failing disk fails it.
#include <dlfcn.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
bool Fails(int fd, size_t count, off_t offset) {
    const char* name = getenv("VT_EIO_NAME");
    if (!name || !*name || count == 0) return false;
    const char* after = getenv("VT_EIO_AFTER");
    if (uint64_t(offset) + count <= (after ? strtoull(after, nullptr, 10) : 0)) return false;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = 0;
    return strstr(path, name) != nullptr;
}

using TPread = ssize_t (*)(int, void*, size_t, off_t);
}  // namespace

extern "C" ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
    static const TPread real = reinterpret_cast<TPread>(dlsym(RTLD_NEXT, "pread"));
    if (Fails(fd, count, offset)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buf, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buf, size_t count, off_t offset) {
    static const TPread real = reinterpret_cast<TPread>(dlsym(RTLD_NEXT, "pread64"));
    if (Fails(fd, count, offset)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buf, count, offset);
}
