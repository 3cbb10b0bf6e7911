#include <gtest/gtest.h>
#include "virotrap/HostText.h"

namespace {
TEST(HostText, NamesAreShownSafely) {
    struct {
        std::string In, Out;
    } cases[] = {
        {"/home/u/a b.com", "/home/u/a b.com"},
        {"/tmp/вирус.com", "/tmp/вирус.com"},
        {"/tmp/bad\xff.com", "/tmp/bad\\xff.com"},
        {"/tmp/\xd0", "/tmp/\\xd0"},                    // cut sequence
        {"/tmp/\xc0\xaf", "/tmp/\\xc0\\xaf"},           // overlong
        {"/tmp/\xed\xa0\x80", "/tmp/\\xed\\xa0\\x80"},  // surrogate
        {"a\x1b[=19hb", "a\\x1b[=19hb"},                // no mode set gets through
        {"line\nbreak\rcr\x7f", "line\\x0abreak\\x0dcr\\x7f"},
        {"\xc2\x9b"
         "c1",
         "\\xc2\\x9bc1"},  // C1 control
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        // Controls that reorder or hide text: right-to-left override, zero-width
        // space, line separator, isolate, Arabic letter mark, byte order mark;
        // a hyphen and a per mille sign from the same blocks stay.
        {"evil\xe2\x80\xaetxt.exe", "evil\\xe2\\x80\\xaetxt.exe"},
        {"a\xe2\x80\x8bz", "a\\xe2\\x80\\x8bz"},
        {"a\xe2\x80\xa8z", "a\\xe2\\x80\\xa8z"},
        {"a\xe2\x81\xa6z", "a\\xe2\\x81\\xa6z"},
        {"a\xd8\x9cz", "a\\xd8\\x9cz"},
        {"a\xef\xbb\xbfz", "a\\xef\\xbb\\xbfz"},
        {"a\xe2\x80\x90z\xe2\x80\xb0", "a\xe2\x80\x90z\xe2\x80\xb0"},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayText(c.In), c.Out) << c.Out;
}

// Columns as a terminal shows them: wide characters take two, combining marks
// none; a cut never splits a character nor leaves a mark without its letter.
TEST(HostText, ColumnsAreTerminalColumns) {
    const std::string acute = "\xcc\x81";  // a combining acute accent
    EXPECT_EQ(Columns("Проверка"), 8u);
    EXPECT_EQ(Columns("漢字"), 4u);
    EXPECT_EQ(Columns("e" + acute), 1u);
    EXPECT_EQ(Columns("bad\xff"), 4u);
    EXPECT_EQ(FirstColumns("Проверка диска", 4), "Пров");
    EXPECT_EQ(FirstColumns("漢字abc", 3), "漢");
    EXPECT_EQ(FirstColumns("漢字abc", 4), "漢字");
    EXPECT_EQ(FirstColumns("ae" + acute + "z", 2), "ae" + acute);
    EXPECT_EQ(FirstColumns("abc", 10), "abc");
    EXPECT_EQ(LastColumns("Проверка диска", 5), "диска");
    EXPECT_EQ(LastColumns("ab漢字", 3), "字");
    EXPECT_EQ(LastColumns("漢" + acute + "字", 2), "字");
    EXPECT_EQ(LastColumns("abc", 10), "abc");
}
}  // namespace
