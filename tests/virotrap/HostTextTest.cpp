#include <gtest/gtest.h>
#include "virotrap/FileKind.h"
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
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayText(c.In), c.Out) << c.Out;
}

TEST(HostText, ColumnsCountCharacters) {
    EXPECT_EQ(Columns("Проверка"), 8u);
    EXPECT_EQ(FirstColumns("Проверка диска", 4), "Пров");
    EXPECT_EQ(FirstColumns("abc", 10), "abc");
    EXPECT_EQ(LastColumns("Проверка диска", 5), "диска");
    EXPECT_EQ(LastColumns("abc", 10), "abc");
}

TEST(FileKind, JudgedByFirstBytes) {
    std::string tar(512, '\0');
    tar.replace(257, 5, "ustar");
    struct {
        std::string Head;
        bool Code;
    } cases[] = {
        {"\x7f"
         "ELF\x02\x01",
         true},
        {"MZ\x90\x00", true},
        {"#!/bin/sh\n", true},
        {"PK\x03\x04rest", true},
        {"Rar!\x1a\x07\x00", true},
        {"\x1f\x8b\x08", true},
        {"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", true},
        {"%PDF-1.7", true},
        {"junk\n%PDF-1.4", true},
        {tar, true},
        {"{\\rtf1", true},
        {"hello world\n", false},
        {"", false},
        {"M", false},
        {"<html>", false},
        {"X5O!P%@AP", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanCarryCode(reinterpret_cast<const unsigned char*>(c.Head.data()), c.Head.size()), c.Code) << c.Head;
}
}  // namespace
