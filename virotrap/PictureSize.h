// The pixels of a picture, from its first bytes: libclamav decodes a picture
// whole for its image hash, which takes memory by its pixels, not by the
// file's size (a 260 KB PNG of 2100 x 2100 took 40 MB). PNG, GIF, BMP, JPEG,
// TIFF and WebP; 0 for anything else, or a header it cannot read.
#pragma once
#include <cstdint>

namespace picturesize {
// Read through the descriptor (positioned reads: its offset stays).
uint64_t Pixels(int fd);
// What libclamav holds while it decodes that many pixels, about.
constexpr uint64_t kBytesPerPixel = 10;
}  // namespace picturesize
