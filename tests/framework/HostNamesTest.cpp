/*
 * Checks the conversion of file names between the host's UTF-8 and code page 866 text. HostToText
 * puts a question mark for what the code page lacks, and the pairing is remembered so that
 * TextToHost can give the full host name back. The order of calls therefore matters: a lossy name
 * has to pass through HostToText first. The memory outlasts a single call, so the tests that rely
 * on it use separate directories, t1 and t2.
 */
#include <gtest/gtest.h>
#include <string>
#include "platform/dos/HostNames.h"

namespace {
// Uses EXPECT because a gtest ASSERT needs a function that returns void.
std::string Host(std::string_view text) {
    std::string host;
    EXPECT_TRUE(TextToHost(text, host)) << text;
    return host;
}

TEST(HostNames, NamesCodePage866HoldsCrossBothWays) {
    struct {
        std::string Host, Text;
    } cases[] = {
        {"C:\\WORK\\a b", "C:\\WORK\\a b"},
        {"C:\\home\\\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0", "C:\\home\\\xAF\xA0\xAF\xAA\xA0"},  // папка
        {"\xD0\x81\xD1\x91\xD0\xAF\xD1\x8F", "\xF0\xF1\x9F\xEF"},                                  // ЁёЯя
        {"\xE2\x96\x91\xE2\x95\x94\xC2\xA0", "\xB0\xC9\xFF"},                                      // ░╔ and NBSP
        {"tab\there\x7F", "tab\there\x7F"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostToText(c.Host), c.Text) << c.Host;
        EXPECT_EQ(Host(c.Text), c.Host) << c.Host;
    }
}

TEST(HostNames, CharactersTheCodePageLacksShowAsTheReplacement) {
    struct {
        std::string Host, Text;
    } cases[] = {
        {"C:\\caf\xC3\xA9", "C:\\caf?"},        // é
        {"C:\\x\xF0\x9F\x98\x80y", "C:\\x?y"},  // an emoji is one character
        {"C:\\bad\xFF\xC3z", "C:\\bad??z"},     // bytes that are not UTF-8
        {"C:\\cut\xD0", "C:\\cut?"},            // a character cut off
    };
    for (const auto& c : cases) EXPECT_EQ(HostToText(c.Host), c.Text) << c.Host;
}

TEST(HostNames, ATextThatLostCharactersNamesItsOwnHostName) {
    std::string cafe = "C:\\t1\\caf\xC3\xA9";
    ASSERT_EQ(HostToText(cafe), "C:\\t1\\caf?");
    EXPECT_EQ(Host("C:\\t1\\caf?"), cafe);
    // The remembered name matches whole path components: caf? and what lies below it are restored,
    // while caf?s is not.
    EXPECT_EQ(Host("C:\\t1\\caf?\\sub\\\xAF"), cafe + "\\sub\\\xD0\xBF");  // a folder of it
    EXPECT_EQ(Host("C:\\t1\\caf?/x"), cafe + "/x");
    EXPECT_EQ(Host("C:\\t1\\caf?s"), "C:\\t1\\caf?s");  // another name: taken as typed
    EXPECT_EQ(Host("C:\\t1\\caf"), "C:\\t1\\caf");
    EXPECT_EQ(Host("D:\\t1\\caf?"), "D:\\t1\\caf?");
}

TEST(HostNames, TwoHostNamesThatLookAlikeNameNeither) {
    ASSERT_EQ(HostToText("C:\\t2\\caf\xC3\xA9"), "C:\\t2\\caf?");
    ASSERT_EQ(HostToText("C:\\t2\\caf\xC3\xA8"), "C:\\t2\\caf?");
    // Showing the first name again does not settle the clash; the text stays ambiguous.
    ASSERT_EQ(HostToText("C:\\t2\\caf\xC3\xA9"), "C:\\t2\\caf?");
    // Starts non-empty to show that a failed conversion clears it.
    std::string host = "x";
    EXPECT_FALSE(TextToHost("C:\\t2\\caf?", host));
    EXPECT_EQ(host, "");
    EXPECT_FALSE(TextToHost("C:\\t2\\caf?\\sub", host));
    EXPECT_EQ(Host("C:\\t2"), "C:\\t2");
}
}  // namespace
