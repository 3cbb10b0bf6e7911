#include <gtest/gtest.h>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "platform/base/Utf8.h"

namespace {
std::string Encoded(char32_t ch) {
    char b[4];
    return std::string(b, size_t(EncodeUtf8(ch, b)));
}

// What the incremental decoder makes of bytes fed one at a time (a broken-off
// byte given again): "U+XXXX" for each character, "<XX ...>" for bytes that
// make none; with every byte it handed back, which must be the input again.
std::string Incremental(const std::string& bytes, std::string& back) {
    TUtf8Decoder d;
    std::string log;
    auto raw = [&](size_t n) {
        log += '<';
        for (size_t k = 0; k < n; ++k) {
            char hex[4];
            snprintf(hex, sizeof hex, "%s%02X", k ? " " : "", d.Bytes()[k]);
            log += hex;
        }
        log += '>';
        back.append(reinterpret_cast<const char*>(d.Bytes()), n);
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        switch (d.Take(uint8_t(bytes[i]))) {
            case TUtf8Decoder::kMore: EXPECT_TRUE(d.Pending()); break;
            case TUtf8Decoder::kChar: {
                char u[12];
                snprintf(u, sizeof u, "U+%04X", unsigned(d.Char()));
                log += u;
                back.append(reinterpret_cast<const char*>(d.Bytes()), d.Size());
                break;
            }
            case TUtf8Decoder::kInvalid: raw(d.Size()); break;
            case TUtf8Decoder::kBroken:
                raw(d.Size());
                --i;  // given again
                break;
        }
    }
    if (size_t n = d.Finish()) raw(n);
    EXPECT_FALSE(d.Pending());
    return log;
}

// The same, walking the whole text with Utf8CharAt.
std::string Walked(const std::string& bytes) {
    std::string log;
    for (size_t i = 0; i < bytes.size();) {
        TUtf8Char c = Utf8CharAt(bytes, i);
        EXPECT_GT(c.Length, 0);
        if (c.Kind == TUtf8Char::kValid) {
            char u[12];
            snprintf(u, sizeof u, "U+%04X", unsigned(c.Char));
            log += u;
        } else {
            log += '<';
            for (size_t k = 0; k < c.Length; ++k) {
                char hex[4];
                snprintf(hex, sizeof hex, "%s%02X", k ? " " : "", uint8_t(bytes[i + k]));
                log += hex;
            }
            log += '>';
        }
        i += c.Length;
    }
    return log;
}

TEST(Utf8, EveryScalarValueBothWaysAndNothingElse) {
    for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
        if (ch >= 0xD800 && ch <= 0xDFFF) continue;
        std::string bytes = Encoded(ch);
        ASSERT_EQ(bytes.size(), ch < 0x80 ? 1u : ch < 0x800 ? 2u : ch < 0x10000 ? 3u : 4u);
        ASSERT_EQ(Utf8Length(uint8_t(bytes[0])), bytes.size());
        TUtf8Char c = Utf8CharAt(bytes, 0);
        ASSERT_EQ(c.Kind, TUtf8Char::kValid) << std::hex << uint32_t(ch);
        ASSERT_EQ(uint32_t(c.Char), uint32_t(ch));
        ASSERT_EQ(c.Length, bytes.size());
    }
    // Every two-, three- and four-byte form that is no character: overlong,
    // surrogate, past U+10FFFF. Counted against the number of scalar values.
    size_t valid = 0;
    for (uint32_t a = 0xC0; a <= 0xF7; ++a)
        for (uint32_t b = 0x80; b <= 0xBF; ++b) {
            size_t n = a < 0xE0 ? 2 : a < 0xF0 ? 3 : 4;
            std::string bytes{char(a), char(b), '\x80', '\x80'};
            bytes.resize(n);
            TUtf8Char c = Utf8CharAt(bytes, 0);
            if (c.Kind == TUtf8Char::kValid) {
                ++valid;
                EXPECT_EQ(Encoded(c.Char), bytes);
            } else {
                EXPECT_EQ(c.Kind, TUtf8Char::kInvalid);
            }
        }
    // Leads C2..DF, E0..EF and F0..F4 with the second bytes their ranges allow.
    EXPECT_EQ(valid, size_t(30 * 64 + (32 + 64 * 12 + 32 + 64 * 2) + (48 + 64 * 3 + 16)));
}

TEST(Utf8, WhatMakesNoCharacterComesBackAsItsBytes) {
    struct {
        std::string Bytes, Decoded;
    } cases[] = {
        {"A\xD0\x96z", "U+0041U+0416U+007A"},
        {"\x80", "<80>"},                                   // a lone continuation
        {"\xC0\x80", "<C0><80>"},                           // an overlong NUL
        {"\xC1\xBF", "<C1><BF>"},                           // overlong
        {"\xE0\x80\x80", "<E0><80><80>"},                   // overlong three-byte
        {"\xE0\xA0\x80", "U+0800"},                         // the first three-byte one
        {"\xED\xA0\x80", "<ED><A0><80>"},                   // a surrogate
        {"\xED\x9F\xBF", "U+D7FF"},                         // the last before them
        {"\xF0\x8F\xBF\xBF", "<F0><8F><BF><BF>"},           // overlong four-byte
        {"\xF4\x8F\xBF\xBF", "U+10FFFF"},                   // the last scalar value
        {"\xF4\x90\x80\x80", "<F4><90><80><80>"},           // past it
        {"\xF5\x80", "<F5><80>"},                           // a lead of nothing
        {"\xFF\xFE", "<FF><FE>"},                           // never in UTF-8
        {"\xE2\x82z", "<E2 82>U+007A"},                     // broken off by ASCII
        {"\xF0\x9F\x98\xC3\xA9", "<F0 9F 98>U+00E9"},       // broken off by a new character
        {"\xE2\x82", "<E2 82>"},                            // cut off at the end
        {"\xD0", "<D0>"},                                   // a lone lead at the end
        {"\xE2\x82\xAC\xF0\x9F\x99\x82", "U+20ACU+1F642"},  // € and an emoji
    };
    for (const auto& c : cases) {
        std::string back;
        EXPECT_EQ(Incremental(c.Bytes, back), c.Decoded) << c.Decoded;
        EXPECT_EQ(back, c.Bytes) << c.Decoded;
    }
    // The whole-text form marks the bytes of a cut-off character as unfinished.
    TUtf8Char cut = Utf8CharAt("x\xE2\x82", 1);
    EXPECT_EQ(cut.Kind, TUtf8Char::kUnfinished);
    EXPECT_EQ(cut.Length, 2);
    TUtf8Char broken = Utf8CharAt("\xE2\x82z", 0);
    EXPECT_EQ(broken.Kind, TUtf8Char::kInvalid);
    EXPECT_EQ(broken.Length, 2);
}

TEST(Utf8, AnyBytesDecodeTheSameOneAtATimeAndWhole) {
    std::mt19937 random(8);
    const std::string pieces[] = {"a",    "\xD0\x96", "\xE2\x82\xAC", "\xF0\x9F\x99\x82", "\x80",
                                  "\xC3", "\xE2\x82", "\xF0\x9F",     "\xED\xA0\x80",     "\xFF",
                                  "\r\n", "\xC0\xAF"};
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        int n = int(random() % 12);
        for (int k = 0; k < n; ++k) bytes += random() % 4 == 0 ? std::string(1, char(random())) : pieces[random() % 12];
        std::string back;
        std::string incremental = Incremental(bytes, back);
        ASSERT_EQ(back, bytes);
        // The walk's unfinished end is what Finish hands back.
        ASSERT_EQ(Walked(bytes), incremental);
    }
}
}  // namespace
