// Sizes as the limits take them (clamscan's and clamd.conf's forms) and as the
// quarantine's listing shows them.
#include <gtest/gtest.h>
#include "virotrap/ByteSize.h"

namespace {

// The accepted range ends at 2^63 - 1, with or without a suffix. 8589934591G is (2^33 - 1) * 2^30
// and still fits; 8589934592G is exactly 2^63 and is refused.
TEST(ByteSize, LimitsAreBytesOrKMG) {
    struct {
        const char* text;
        bool ok;
        uint64_t bytes;
    } cases[] = {
        {"0", true, 0},
        {"10", true, 10},
        {"007", true, 7},
        {"10k", true, 10240},
        {"10K", true, 10240},
        {"25m", true, 25ull << 20},
        {"100M", true, 100ull << 20},
        {"4000M", true, 4000ull << 20},
        {"2G", true, 2ull << 30},
        {"2g", true, 2ull << 30},
        {"9223372036854775807", true, 9223372036854775807ull},
        {"9223372036854775808", false, 0},
        {"8589934591G", true, 8589934591ull << 30},
        {"8589934592G", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"K", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"1.5M", false, 0},
        {"10 K", false, 0},
        {" 10", false, 0},
        {"10KB", false, 0},
        {"10T", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        // No case expects 12345, so a parse that returns true without storing a result fails the
        // comparison below.
        uint64_t bytes = 12345;
        EXPECT_EQ(ParseByteSize(c.text, bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
}

// The unit is chosen after rounding. 1048063 / 1024 is 1023.499, shown as 1023 KB; one byte more
// gives 1023.5, which would round to 1024 KB and so becomes 1.0 MB. One decimal is kept below ten:
// 10188 gives 9.9, but 10230 (9.99) rounds up to 10 and loses it. GB is the largest unit here.
TEST(ByteSize, ShownAsAPersonReadsThem) {
    struct {
        uint64_t bytes;
        const char* english;
        const char* russian;
    } cases[] = {
        {0, "0 bytes", "0 байт"},
        {1, "1 byte", "1 байт"},
        {2, "2 bytes", "2 байта"},
        {68, "68 bytes", "68 байт"},
        {1023, "1023 bytes", "1023 байта"},
        {1024, "1.0 KB", "1,0 КБ"},
        {1536, "1.5 KB", "1,5 КБ"},
        {10188, "9.9 KB", "9,9 КБ"},
        {10230, "10 KB", "10 КБ"},
        {12345, "12 KB", "12 КБ"},
        {1048063, "1023 KB", "1023 КБ"},
        {1048064, "1.0 MB", "1,0 МБ"},
        {734003200, "700 MB", "700 МБ"},
        {3ull << 30, "3.0 GB", "3,0 ГБ"},
        {5000ull << 30, "5000 GB", "5000 ГБ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownSize(ReportTexts(false), c.bytes), c.english) << c.bytes;
        EXPECT_EQ(ShownSize(ReportTexts(true), c.bytes), c.russian) << c.bytes;
    }
}

}  // namespace
