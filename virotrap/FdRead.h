// Reading a whole span of a file at an offset, whatever the reads give at a time.
#pragma once
#include <sys/types.h>
#include <cstddef>
#include <cstdint>

// Reads up to n bytes at offset into buf, looping on partial reads and EINTR,
// fewer only at the end of the file; the bytes read, or -1 with errno. The
// descriptor's offset stays where it was.
ssize_t PreadAll(int fd, void* buf, size_t n, uint64_t offset);
