// Writing a whole buffer to a descriptor that may be non-blocking or interrupted.
#pragma once
#include <cstddef>
#include <cstdint>

// Writes all len bytes, looping on partial writes and EINTR and waiting for
// POLLOUT on EAGAIN. Returns false when the descriptor fails (errno is kept).
// Async-signal-safe: only write() and poll() are called. When calls is not
// null it is incremented once for every write() made.
bool WriteAll(int fd, const char* data, size_t len, uint64_t* calls = nullptr);
