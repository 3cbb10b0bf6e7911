#include <gtest/gtest.h>
#include <string>
#include "platform/dos/TChildOutputDecoder.h"

namespace {
// Decodes the input fed in pieces of the given size; mode sets show as "<n>".
std::string Decode(const std::string& in, size_t piece = 0, bool finish = true) {
    TChildOutputDecoder decoder;
    std::string out;
    auto sink = [&](TChildOutputDecoder::TKind kind, uint8_t b) {
        if (kind == TChildOutputDecoder::kSetMode)
            out += "<" + std::to_string(b) + ">";
        else
            out += char(b);
        return true;
    };
    if (piece == 0) piece = in.size() ? in.size() : 1;
    for (size_t i = 0; i < in.size(); i += piece)
        decoder.Feed(reinterpret_cast<const uint8_t*>(in.data()) + i, std::min(piece, in.size() - i), sink);
    if (finish) decoder.Finish(sink);
    return out;
}

// The same through FeedRuns; each run shows in brackets, and must hold only
// printable ASCII, CR and LF.
std::string DecodeRuns(const std::string& in, size_t piece, std::string* runs) {
    TChildOutputDecoder decoder;
    std::string out;
    auto sink = [&](TChildOutputDecoder::TKind kind, uint8_t b) {
        if (kind == TChildOutputDecoder::kSetMode)
            out += "<" + std::to_string(b) + ">";
        else
            out += char(b);
        return true;
    };
    auto run = [&](const uint8_t* s, size_t n) {
        for (size_t i = 0; i < n; ++i) EXPECT_TRUE((s[i] >= 0x20 && s[i] < 0x7F) || s[i] == '\r' || s[i] == '\n');
        out.append(reinterpret_cast<const char*>(s), n);
        *runs += "[" + std::string(reinterpret_cast<const char*>(s), n) + "]";
        return true;
    };
    for (size_t i = 0; i < in.size(); i += piece)
        decoder.FeedRuns(reinterpret_cast<const uint8_t*>(in.data()) + i, std::min(piece, in.size() - i), run, sink);
    decoder.Finish(sink);
    return out;
}

TEST(ChildOutputDecoder, Table) {
    struct {
        std::string In, Out;
    } cases[] = {
        {"Files checked: 12\r\n", "Files checked: 12\r\n"},
        {std::string("a\0b\x07\x08\t", 6), std::string("a\0b\x07\x08\t", 6)},              // controls are teletype
        {"\xd0\x9f\xd1\x80\xd0\xb5", "\x8f\xe0\xa5"},                                      // UTF-8 Cyrillic
        {"\xd1\x91 \xe2\x96\x91 \xe2\x95\x94 \xc2\xa0", "\xf1 \xb0 \xc9 \xff"},            // ё, shade, box, nbsp
        {"\x8f\xe0\xae\xa2\xa5\xe0\xa5\xad\xae", "\x8f\xe0\xae\xa2\xa5\xe0\xa5\xad\xae"},  // code page 866
        // UTF-8 whose character code page 866 lacks: one '?' each (é, ü, ñ, €, an emoji)
        {"R\xc3\xa9sum\xc3\xa9-M\xc3\xbcller-\xc3\xb1-\xe2\x82\xac-\xf0\x9f\x98\x80.com", "R?sum?-M?ller-?-?-?.com"},
        {"\xc0\xaf\xed\xa0\x80\xf5\xff", "\xc0\xaf\xed\xa0\x80\xf5\xff"},  // overlong, surrogate, never-lead
        {"\xe0\x41", "\xe0\x41"},                                          // a lead byte broken off
        {"\xd0", "\xd0"},                                                  // held byte at the end comes out
        {"x\x1b[=19hy", "x<19>y"},
        {"\x1b[=0h\x1b[=255h\x1b[=256h\x1b[=h\x1b[=3;4h\x1b[3h\x1b[?7h\x1b[=3l", "<0><255>"},
        {"\x1b[1;31mR\x1b[0m\x1b[2J\x1b[10;5H", "R"},
        {"\x1b]0;title\x07T\x1b]2;t\x1b\\U\x1bPdata\x1b\\V", "TUV"},
        {"\x1b(B\x1b)0\x1b"
         "7\x1b"
         "8\x1b=Z",
         "Z"},
        {"\x1b[12", ""},         // cut off at the end: nothing
        {"\x1b[1\r\n", "\r\n"},  // a control ends a sequence and is taken afresh
        {"\x1b[1\x1b[=7h", "<7>"},
        {"\x1b\xd0\x9f", "\x8f"},
        {"\x1b]" + std::string(5000, 'x') + "\x07", std::string(5000 - 4096, 'x') + "\x07"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(c.In), c.Out) << testing::PrintToString(c.In);
        EXPECT_EQ(Decode(c.In, 1), c.Out) << "byte by byte: " << testing::PrintToString(c.In);
        std::string runs;
        EXPECT_EQ(DecodeRuns(c.In, c.In.size() ? c.In.size() : 1, &runs), c.Out)
            << "in runs: " << testing::PrintToString(c.In);
        EXPECT_EQ(DecodeRuns(c.In, 3, &runs), c.Out) << "in runs, pieces of 3: " << testing::PrintToString(c.In);
    }
    // Printable text, CR and LF in the ground state come as runs; escapes and other controls never do.
    std::string runs;
    DecodeRuns("ab\x1b[1mcd\r\nef\x1b[=3hg\th", 100, &runs);
    EXPECT_EQ(runs, "[ab][cd\r\nef][g][h]");
}

// A sink that takes the character too gets what each call stands for: the
// foreign character behind its '?', a code page 866 byte's Unicode, a control
// as itself.
TEST(ChildOutputDecoder, TheCharacterBehindEachCall) {
    TChildOutputDecoder decoder;
    std::u32string chars;
    std::string bytes;
    auto sink = [&](TChildOutputDecoder::TKind kind, uint8_t b, char32_t ch) {
        if (kind == TChildOutputDecoder::kTeletype) {
            bytes += char(b);
            chars += ch;
        }
        return true;
    };
    const std::string in = "a\xc3\xa9\xf0\x9f\x98\x80\xd0\x9f\x8f\xb0\r\x01\x1b[=3h\xd0";
    decoder.Feed(reinterpret_cast<const uint8_t*>(in.data()), in.size(), sink);
    decoder.Finish(sink);
    EXPECT_EQ(bytes, "a??\x8f\x8f\xb0\r\x01\xd0");
    EXPECT_EQ(chars, U"a\u00e9\U0001F600\u041f\u041f\u2591\r\x01\u2568");
}

// Which of the two a character the code page lacks becomes depends on what the
// output has shown itself to be: UTF-8 ('?'), or code page 866 text, whose
// words often read as UTF-8 of other scripts (its bytes, as ever).
TEST(ChildOutputDecoder, ForeignCharactersFollowWhatTheOutputIs) {
    const std::string fail = "\xe4\xa0\xa9\xab";  // "файл" in code page 866: reads as U+4829 and a byte
    struct {
        const char* What;
        std::string In, Out;
    } cases[] = {
        {"UTF-8 from the start", "\xc3\xa9 \xd1\x84", "? \xe4"},
        {"after a UTF-8 letter of the code page", "\xd0\x9f \xc3\xa9", "\x8f ?"},
        {"code page 866 shown first", "\x8f " + fail + " \xc3\xa9", "\x8f " + fail + " \xc3\xa9"},
        {"a broken sequence shows code page 866", "\xe0\x41 " + fail, "\xe0\x41 " + fail},
        {"a code page 866 byte after UTF-8 changes nothing", "\xd0\x9f\x8f\xc3\xa9", "\x8f\x8f?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(c.In), c.Out) << c.What;
        EXPECT_EQ(Decode(c.In, 1), c.Out) << c.What << ", byte by byte";
    }
}

TEST(ChildOutputDecoder, ACutOffSequenceYieldsNothingWithoutFinish) {
    EXPECT_EQ(Decode("ab\xd0", 0, false), "ab");
    EXPECT_EQ(Decode(std::string(100000, '7').insert(0, "\x1b[=") + "hX"), "X");  // bounded, not a mode
}

TEST(ChildOutputDecoder, TheSinkStopsTheFeedAtOnce) {
    TChildOutputDecoder decoder;
    std::string in = "ab\x1b[=3hcd", out;
    size_t used = decoder.Feed(reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                               [&](TChildOutputDecoder::TKind kind, uint8_t b) {
                                   out += kind == TChildOutputDecoder::kSetMode ? '#' : char(b);
                                   return kind != TChildOutputDecoder::kSetMode;
                               });
    EXPECT_EQ(out, "ab#");
    EXPECT_EQ(used, 7u);
}
}  // namespace
