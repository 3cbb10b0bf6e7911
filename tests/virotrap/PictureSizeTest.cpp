// A picture's pixels from its first bytes, for every kind libclamav decodes;
// anything else, or a header cut short, has none.
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "virotrap/PictureSize.h"

namespace {

// Each int is narrowed to one char, so values above 127 and zero bytes both go in, and the
// string's length counts the zeros.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

// mkstemp writes the chosen name into path, so the buffer must be writable and the same string
// serves for unlink. The descriptor is handed over with its offset at the end of the data, so
// Pixels must not depend on where it stands. EXPECT is used because ASSERT cannot return from a
// function with a result.
uint64_t PixelsOf(const std::string& data) {
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp ? tmp : "/tmp") + "/picture-XXXXXX";
    int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
    uint64_t pixels = picturesize::Pixels(fd);
    close(fd);
    unlink(path.c_str());
    return pixels;
}

TEST(PictureSizeTest, EveryKindTellsItsPixels) {
    // Big-endian sides: 8 * 256 + 52 = 2100.
    const std::string png = "\x89PNG\r\n\x1a\n" + Bytes({0, 0, 0, 13}) + "IHDR" + Bytes({0, 0, 8, 52, 0, 0, 8, 52}) +
                            Bytes({8, 6, 0, 0, 0}) + std::string(20, '\0');
    // Little-endian 16-bit sides: 0x0320 = 800 and 0x0258 = 600.
    const std::string gif = "GIF89a" + Bytes({0x20, 0x03, 0x58, 0x02}) + std::string(30, '\0');
    // The 16 zeros put the width at offset 18. The negative height must count by its absolute
    // value.
    const std::string bmp = "BM" + std::string(16, '\0') + Bytes({0x40, 0x01, 0, 0}) +  // 320 wide
                            Bytes({0x10, 0xFF, 0xFF, 0xFF}) + std::string(20, '\0');    // -240: top down
    // An EXIF segment (with a thumbnail) before the frame header.
    const std::string jpeg = Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x10, 0x02}) + std::string(0x1000, 'e') +
                             Bytes({0xFF, 0xDB, 0x00, 0x04, 0, 0}) +
                             Bytes({0xFF, 0xC2, 0x00, 0x11, 8, 0x04, 0xB0, 0x06, 0x40}) + std::string(20, '\0');
    // Two entries: width (a long) and height (a short).
    const std::string tiffLittle = std::string("II*\0", 4) + Bytes({8, 0, 0, 0}) + Bytes({2, 0}) +
                                   Bytes({0, 1, 4, 0, 1, 0, 0, 0, 0x00, 0x10, 0, 0}) +
                                   Bytes({1, 1, 3, 0, 1, 0, 0, 0, 0x00, 0x08, 0, 0}) + std::string(20, '\0');
    // A short fills the first two bytes of its four-byte value field: 01 00 is 256, but read as a
    // long it would be 0x01000000.
    const std::string tiffBig = std::string("MM\0*", 4) + Bytes({0, 0, 0, 8}) + Bytes({0, 2}) +
                                Bytes({1, 0, 0, 3, 0, 0, 0, 1, 0x01, 0x00, 0, 0}) +
                                Bytes({1, 1, 0, 3, 0, 0, 0, 1, 0x00, 0x80, 0, 0}) + std::string(20, '\0');
    // Sides are stored less one in 24 bits, little-endian: 0x00077F + 1 = 1920.
    const std::string webpX = "RIFF" + std::string(4, '\0') + "WEBPVP8X" + std::string(8, '\0') +
                              Bytes({0x7F, 0x07, 0, 0x37, 0x04, 0}) + std::string(10, '\0');  // 1920 x 1080
    // The height's low two bits share a byte with the width's top six: 49 gives 0x40 there and 12
    // in the next byte.
    const std::string webpL = "RIFF" + std::string(4, '\0') + "WEBPVP8L" + std::string(4, '\0') + Bytes({0x2F}) +
                              // width-1 = 99 (14 bits), height-1 = 49 (14 bits), little-endian
                              Bytes({99, (49 << 6) & 0xFF, (49 >> 2) & 0xFF, 0}) + std::string(10, '\0');
    // Here the sides follow the start code 9D 01 2A and are stored as they are: 0x0280 = 640.
    const std::string webpLossy = "RIFF" + std::string(4, '\0') + "WEBPVP8 " + std::string(4, '\0') +
                                  Bytes({0, 0, 0, 0x9D, 0x01, 0x2A, 0x80, 0x02, 0xE0, 0x01}) + std::string(10, '\0');
    // Zero stands for no picture. The cut PNG keeps its whole signature and one byte more, so a
    // matching signature alone must not yield a size.
    struct {
        const char* Kind;
        std::string Data;
        uint64_t Pixels;
    } cases[] = {
        {"png", png, 2100ull * 2100},
        {"gif", gif, 800ull * 600},
        {"bmp", bmp, 320ull * 240},
        {"jpeg", jpeg, 1600ull * 1200},
        {"tiff, little-endian", tiffLittle, 4096ull * 2048},
        {"tiff, big-endian", tiffBig, 256ull * 128},
        {"webp, extended", webpX, 1920ull * 1080},
        {"webp, lossless", webpL, 100ull * 50},
        {"webp, lossy", webpLossy, 640ull * 480},
        {"text", std::string("just words, nothing else in here at all"), 0},
        {"png cut short", png.substr(0, 9), 0},
        {"jpeg without a frame", Bytes({0xFF, 0xD8, 0xFF, 0xDA, 0, 8}) + std::string(40, '\0'), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PixelsOf(c.Data), c.Pixels) << c.Kind;
}

}  // namespace
