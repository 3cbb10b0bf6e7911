// The report file: rows of code page 866 cells as UTF-8 lines, the rows still in
// the window kept after the final ones, and a write that fails ending the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "scan/ReportFile.h"

namespace fs = std::filesystem;

namespace {

// A row of width cells: the bytes of text in attribute 0x1E, then blanks.
std::vector<uint16_t> Row(const std::string& text, int width = 80) {
    std::vector<uint16_t> cells(size_t(width), uint16_t(0x1E20));
    for (size_t i = 0; i < text.size() && i < cells.size(); ++i) cells[i] = uint16_t(0x1E00 | uint8_t(text[i]));
    return cells;
}

class ReportFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vtreport-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Contents() const {
        std::ifstream in(file_.Path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Tail(const std::vector<std::string>& rows) {
        std::vector<uint16_t> cells;
        for (const std::string& r : rows) {
            std::vector<uint16_t> row = Row(r);
            cells.insert(cells.end(), row.begin(), row.end());
        }
        file_.WriteTail(cells.data(), 80, 80, int(rows.size()));
    }

    fs::path dir_;
    TReportFile file_;
};

TEST_F(ReportFileTest, RowsBecomeUtf8Lines) {
    struct TCase {
        std::string Cells;
        std::string Line;
    };
    const std::vector<TCase> cases = {
        {"", ""},
        {"plain ASCII text, trailing blanks dropped", "plain ASCII text, trailing blanks dropped"},
        {std::string("nul\0\0", 5), "nul"},  // blanks of a never written cell
        {std::string("a\0b", 3), "a b"},
        {"\x8F\xE0\xAE\xA2\xA5\xE0\xAA\xA0", "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD1\x80\xD0\xBA\xD0\xB0"},
        {"abcdefg\x8Fxyz", "abcdefg\xD0\x9Fxyz"},  // past the first four cells
        {"\x01\xB0\xC9\xCD\xFF~\x7F", "\xE2\x98\xBA\xE2\x96\x91\xE2\x95\x94\xE2\x95\x90\xC2\xA0~\xE2\x8C\x82"},
        {"tab\tand CR\r are glyphs",
         "tab\xE2\x97\x8B"
         "and CR\xE2\x99\xAA are glyphs"},
        {std::string(80, 'x'), std::string(80, 'x')},
    };
    ASSERT_TRUE(file_.Open(dir_.string(), 0));
    std::string expected;
    for (const TCase& c : cases) {
        std::vector<uint16_t> row = Row(c.Cells);
        file_.AppendRow(row.data(), 80);
        expected += c.Line + "\n";
    }
    file_.Close(nullptr, 80, 80, 0);
    EXPECT_FALSE(file_.IsOpen());
    EXPECT_EQ(Contents(), expected);
}

// After each step the file is what a kill at that moment would leave.
TEST_F(ReportFileTest, TheWindowsRowsFollowTheFinalOnes) {
    ASSERT_TRUE(file_.Open(dir_.string(), 0));
    std::vector<uint16_t> r1 = Row("first"), t1 = Row("second");
    file_.AppendRow(r1.data(), 80);
    Tail({"second", "progress 10%"});
    EXPECT_EQ(Contents(), "first\nsecond\nprogress 10%\n");
    file_.AppendRow(t1.data(), 80);  // "second" leaves the window
    Tail({"progress 100%", "third"});
    EXPECT_EQ(Contents(), "first\nsecond\nprogress 100%\nthird\n");
    Tail({"x"});  // a shorter tail cuts the file
    EXPECT_EQ(Contents(), "first\nsecond\nx\n");
    std::vector<uint16_t> last = Row("the end");
    file_.Close(last.data(), 80, 80, 1);
    EXPECT_EQ(Contents(), "first\nsecond\nthe end\n");
}

TEST_F(ReportFileTest, AFailingWriteEndsTheFileQuietly) {
    ASSERT_TRUE(file_.Open(dir_.string(), 0));
    // The file may not grow past 1000 bytes: the write past it fails (EFBIG).
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore = {}, saved = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved);
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<uint16_t> row = Row("C:\\DATA\\DIR001\\FILE00001.COM  Ok");
    for (int i = 0; i < 5000 && file_.IsOpen(); ++i) file_.AppendRow(row.data(), 80);
    bool open = file_.IsOpen();
    file_.WriteTail(row.data(), 80, 80, 1);
    file_.Close(row.data(), 80, 80, 1);
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_FALSE(open);
    EXPECT_LE(fs::file_size(file_.Path()), 1000u);
}

TEST_F(ReportFileTest, TwoRunsInOneSecondGetTwoFiles) {
    TReportFile other;
    ASSERT_TRUE(file_.Open(dir_.string(), 86400));
    ASSERT_TRUE(other.Open(dir_.string(), 86400));
    EXPECT_NE(file_.Path(), other.Path());
    EXPECT_EQ(fs::path(file_.Path()).filename(), TReportFile::NameFor(86400) + ".txt");
    EXPECT_EQ(fs::path(other.Path()).filename(), TReportFile::NameFor(86400) + "-2.txt");
}

TEST(ReportFolderTest, FollowsXdgStateHome) {
    const char* saved = getenv("XDG_STATE_HOME");
    std::string keep = saved ? saved : "";
    const char* home = getenv("HOME");
    setenv("XDG_STATE_HOME", "/var/state", 1);
    EXPECT_EQ(TReportFile::DefaultFolder(), "/var/state/vtshell/reports");
    setenv("XDG_STATE_HOME", "relative/state", 1);  // not absolute: not used
    if (home && home[0] == '/') {
        EXPECT_EQ(TReportFile::DefaultFolder(), std::string(home) + "/.local/state/vtshell/reports");
    }
    if (saved)
        setenv("XDG_STATE_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

}  // namespace
