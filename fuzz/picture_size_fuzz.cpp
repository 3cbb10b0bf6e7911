// Arbitrary bytes as a file: a picture's size is read from them through the
// descriptor without a crash or a read out of bounds (the header's offsets
// and lengths are the file's to choose), and the descriptor's offset stays.
#include <sys/mman.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "virotrap/PictureSize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0) abort();
    if (size && pwrite(fd, data, size, 0) != ssize_t(size)) abort();
    if (lseek(fd, 3, SEEK_SET) != 3) abort();
    uint64_t pixels = picturesize::Pixels(fd);
    if (size < 10 && pixels) abort();  // too short to tell anything
    if (lseek(fd, 0, SEEK_CUR) != 3) abort();
    return 0;
}
