/*
 * Recognises a picture by its signature and multiplies the width and height found in its header.
 * For most formats the first 32 bytes are enough; JPEG and TIFF are followed further with
 * positioned reads.
 */
#include "virotrap/PictureSize.h"
#include <cstring>
#include "virotrap/FdRead.h"

namespace {
constexpr size_t kHead = 32;

// A short read counts as a failure, so the callers look only at bytes that were filled.
bool ReadAt(int fd, uint64_t at, unsigned char* buf, size_t n) { return PreadAll(fd, buf, n, at) == ssize_t(n); }

uint32_t Big(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}
uint32_t Little(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = n; i-- > 0;) v = v << 8 | p[i];
    return v;
}

uint64_t Area(uint64_t width, uint64_t height) { return width * height; }

// A JPEG's size is in its first frame header (SOFn), after segments of any
// length (EXIF with its thumbnail, colour profiles): followed by their lengths.
uint64_t Jpeg(int fd) {
    // Starts past the two-byte start marker; the loop gives up after 64 steps, fill bytes
    // included.
    uint64_t at = 2;
    for (int segments = 0; segments < 64; ++segments) {
        unsigned char m[9];
        if (!ReadAt(fd, at, m, 4) || m[0] != 0xFF) return 0;
        unsigned char marker = m[1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        uint32_t length = Big(m + 2, 2);
        // C4, C8 and CC lie in the SOFn range but head no frame.
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (!ReadAt(fd, at + 4, m, 5)) return 0;
            // The five bytes are precision, height and width, so the width comes last.
            return Area(Big(m + 3, 2), Big(m + 1, 2));
        }
        if (marker == 0xDA || marker == 0xD9 || length < 2) return 0;  // the data, or the end, before a frame
        // The length counts its own two bytes but not the marker: from 2, a length of 16 leads to
        // 20.
        at += 2 + length;
    }
    return 0;
}

// A TIFF's width and height, tags 256 and 257 of its first directory.
uint64_t Tiff(int fd, bool little) {
    auto number = [little](const unsigned char* p, int n) { return little ? Little(p, n) : Big(p, n); };
    unsigned char h[8];
    if (!ReadAt(fd, 0, h, 8)) return 0;
    uint64_t directory = number(h + 4, 4);
    unsigned char c[2];
    if (!ReadAt(fd, directory, c, 2)) return 0;
    uint32_t entries = number(c, 2), width = 0, height = 0;
    for (uint32_t i = 0; i < entries && i < 64 && !(width && height); ++i) {
        unsigned char e[12];
        if (!ReadAt(fd, directory + 2 + i * 12, e, 12)) return 0;
        uint32_t tag = number(e, 2), type = number(e + 2, 2);
        // Type 3 is a 16-bit value in the first two bytes of the field; reading four would shift
        // it up in a big-endian file.
        uint32_t value = type == 3 ? number(e + 8, 2) : number(e + 8, 4);
        if (tag == 256) width = value;
        if (tag == 257) height = value;
    }
    return Area(width, height);
}
}  // namespace

uint64_t picturesize::Pixels(int fd) {
    // Shorter files are read as far as they go, zeros after.
    unsigned char h[kHead] = {};
    if (PreadAll(fd, h, kHead, 0) < 10) return 0;
    if (!memcmp(h, "\x89PNG\r\n\x1a\n", 8) && !memcmp(h + 12, "IHDR", 4)) return Area(Big(h + 16, 4), Big(h + 20, 4));
    if (!memcmp(h, "GIF87a", 6) || !memcmp(h, "GIF89a", 6)) return Area(Little(h + 6, 2), Little(h + 8, 2));
    if (!memcmp(h, "BM", 2)) {
        // A negative height marks rows stored top down; widening before the negation keeps -2^31
        // from overflowing.
        int32_t height = int32_t(Little(h + 22, 4));
        return Area(Little(h + 18, 4), uint64_t(height < 0 ? -int64_t(height) : height));
    }
    if (h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF) return Jpeg(fd);
    if (!memcmp(h, "II*\0", 4)) return Tiff(fd, true);
    if (!memcmp(h, "MM\0*", 4)) return Tiff(fd, false);
    if (!memcmp(h, "RIFF", 4) && !memcmp(h + 8, "WEBP", 4)) {
        if (!memcmp(h + 12, "VP8X", 4)) return Area(Little(h + 24, 3) + 1, Little(h + 27, 3) + 1);
        if (!memcmp(h + 12, "VP8L", 4)) {
            // Two 14-bit fields, each holding the side minus one: 0x4001 gives 2 x 2.
            uint32_t bits = Little(h + 21, 4);
            return Area((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
        }
        // The top two bits of each field are a scaling hint, not size.
        if (!memcmp(h + 12, "VP8 ", 4)) return Area(Little(h + 26, 2) & 0x3FFF, Little(h + 28, 2) & 0x3FFF);
    }
    return 0;
}
