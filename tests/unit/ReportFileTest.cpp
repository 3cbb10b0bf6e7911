// The report file: the scanner's text as it wrote it (whole lines, its own
// characters, a rewritten line's last state), written as the run goes, bounded
// in size, and a folder reached by descriptors that another user cannot turn
// against root.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include "platform/dos/TChildOutputDecoder.h"
#include "scan/TReportFile.h"
#include "scan/TReportFolder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ReportFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vtreport-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        chmod(tmpl, 0755);  // another user may look into it
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Contents() const { return ReadAll(file_.Path()); }
    // Bytes as the scanner wrote them, through the decoder the run uses.
    void Scanner(const std::string& bytes) {
        decoder_.FeedRuns(
            reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
            [&](const uint8_t* s, size_t n) {
                file_.Text(s, n);
                return true;
            },
            [&](TChildOutputDecoder::TKind kind, uint8_t, char32_t ch) {
                if (kind == TChildOutputDecoder::kTeletype) file_.Char(ch);
                return true;
            });
    }
    fs::path Reports() const { return dir_ / "reports"; }

    fs::path dir_;
    TReportFile file_;
    TChildOutputDecoder decoder_;
};

TEST_F(ReportFileTest, KeepsTheScannersTextAsItWroteIt) {
    struct TCase {
        const char* What;
        std::string Wrote, Line;
    };
    const std::string wide(200, 'w');
    const std::vector<TCase> cases = {
        {"a line", "Files checked: 12\r\n", "Files checked: 12"},
        {"wider than any window, whole", wide + "\r\n", wide},
        {"blanks of its own kept", "ends in blanks   \r\n", "ends in blanks   "},
        {"a progress line rewritten, then cleared for a finding",
         "Scanning /a  12\rScanning /bb  130\r                 \rVirus (X) /f - left in place\r\n",
         "Virus (X) /f - left in place"},
        {"a rewrite keeps what it did not cover", "progress 100%\rdone\r\n", "doneress 100%"},
        {"a line that ends without LF comes with the next", "part one, \rPART\r\n", "PART one,"},
        {"backspace", "abd\bc\r\n", "abc"},
        {"a bare line feed ends a line", "raw\n", "raw"},
        {"names code page 866 lacks, as UTF-8",
         "R\xC3\xA9sum\xC3\xA9-M\xC3\xBC"
         "ller-\xC3\xB1-\xF0\x9F\x98\x80.com\r\n",
         "R\xC3\xA9sum\xC3\xA9-M\xC3\xBC"
         "ller-\xC3\xB1-\xF0\x9F\x98\x80.com"},
        {"Cyrillic and box drawing in UTF-8", "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0 \xE2\x95\x94\xE2\x95\x90\r\n",
         "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0 \xE2\x95\x94\xE2\x95\x90"},
        {"escape sequences are no text, a bell is none, a tab stays", "\x1b[1mbold\x1b[0m\a\tx\r\n", "bold\tx"},
        {"another control as its glyph", "a\x01z\r\n", "a\xE2\x98\xBAz"},
        {"a rewrite over foreign characters", "\xC3\xA9\xC3\xA9\xC3\xA9\rab\r\n", "ab\xC3\xA9"},
    };
    ASSERT_TRUE(file_.Open(Reports().string(), 0));
    std::string expected;
    for (const TCase& c : cases) {
        Scanner(c.Wrote);
        expected += c.Line + "\n";
    }
    file_.Close();
    EXPECT_FALSE(file_.IsOpen());
    std::istringstream got(Contents()), want(expected);
    std::string g, w;
    for (const TCase& c : cases) {
        std::getline(got, g);
        std::getline(want, w);
        EXPECT_EQ(g, w) << c.What;
    }
    EXPECT_EQ(Contents(), expected);
}

TEST_F(ReportFileTest, ACodePage866ReportBecomesUtf8) {
    ASSERT_TRUE(file_.Open(Reports().string(), 0));
    Scanner("\x8F\xE0\xAE\xA2\xA5\xE0\xA5\xAD\xAE \xE4\xA0\xA9\xAB \xC9\xCD\xBB\r\n");  // Проверено файл ╔═╗
    file_.Close();
    EXPECT_EQ(Contents(),
              "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD1\x80\xD0\xB5\xD0\xBD\xD0\xBE "
              "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n");
}

// After each step the file is what a kill at that moment would leave.
TEST_F(ReportFileTest, WrittenAsTheRunGoes) {
    ASSERT_TRUE(file_.Open(Reports().string(), 0));
    file_.OwnLineEnd();
    file_.Own("VIROTRAP.EXE C: /f");
    file_.OwnLineEnd();
    Scanner("first\r\nScanning /a  1");
    file_.Sync();
    EXPECT_EQ(Contents(), "\nVIROTRAP.EXE C: /f\nfirst\nScanning /a  1\n");
    Scanner("\rScanning /bbbbbb  20");
    file_.Sync();
    EXPECT_EQ(Contents(), "\nVIROTRAP.EXE C: /f\nfirst\nScanning /bbbbbb  20\n");
    Scanner("\r                    \rx\r\n");
    file_.Sync();
    EXPECT_EQ(Contents(), "\nVIROTRAP.EXE C: /f\nfirst\nx\n");  // the longer tail is cut off
    Scanner("partial");
    file_.OwnLineEnd();  // the outcome's first line end ends the scanner's line, as on screen
    file_.Own("Aborted.");
    file_.OwnLineEnd();
    file_.Close();
    EXPECT_EQ(Contents(), "\nVIROTRAP.EXE C: /f\nfirst\nx\npartial\nAborted.\n");
}

TEST_F(ReportFileTest, AFailingWriteEndsTheFileQuietly) {
    ASSERT_TRUE(file_.Open(Reports().string(), 0));
    // The file may not grow past 1000 bytes: the write past it fails (EFBIG).
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore = {}, saved = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved);
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 0; i < 5000 && file_.IsOpen(); ++i) {
        Scanner("C:\\DATA\\DIR001\\FILE00001.COM  Ok\r\n");
        if (i % 100 == 0) file_.Sync();
    }
    bool open = file_.IsOpen();
    file_.Close();
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_FALSE(open);
    EXPECT_LE(fs::file_size(file_.Path()), 1000u);
}

TEST_F(ReportFileTest, TwoRunsInOneSecondGetTwoFiles) {
    TReportFile other;
    ASSERT_TRUE(file_.Open(Reports().string(), 86400));
    ASSERT_TRUE(other.Open(Reports().string(), 86400));
    EXPECT_NE(file_.Path(), other.Path());
    EXPECT_EQ(fs::path(file_.Path()).filename(), TReportFile::NameFor(86400) + ".txt");
    EXPECT_EQ(fs::path(other.Path()).filename(), TReportFile::NameFor(86400) + "-2.txt");
}

// A flood stops at the file's limit with a line that says so; the front end's
// outcome lines still follow, and the whole stays within the limit.
TEST_F(ReportFileTest, AFileStopsAtItsLimit) {
    file_.FileLimit = 20000;
    ASSERT_TRUE(file_.Open(Reports().string(), 0));
    file_.OwnLineEnd();
    file_.Own("VIROTRAP.EXE C:");
    file_.OwnLineEnd();
    const std::string row = "C:\\DATA\\FILE.COM  Ok\r\n";
    for (int i = 0; i < 5000; ++i) {
        Scanner(row);
        if (i % 64 == 0) file_.Sync();
    }
    Scanner("a line still being written");
    file_.Sync();
    file_.OwnLineEnd();
    file_.Own("Viruses have been detected !");
    file_.OwnLineEnd();
    file_.OwnLineEnd();
    file_.Close();
    std::string text = Contents();
    EXPECT_LE(text.size(), 20000u);
    EXPECT_GT(text.size(), 18000u);
    const std::string note = "The rest of this report was not kept: a report file holds at most 20000 bytes.\n";
    size_t at = text.find(note);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at + note.size()), "\nViruses have been detected !\n\n");
    EXPECT_EQ(text.find("still being written"), std::string::npos);
    // Whole lines up to the note.
    std::string kept = text.substr(0, at);
    EXPECT_EQ(kept.substr(0, 17), "\nVIROTRAP.EXE C:\n");
    EXPECT_EQ(kept.substr(kept.size() - 21), "C:\\DATA\\FILE.COM  Ok\n");
}

TEST_F(ReportFileTest, AnEndlessLineStaysBoundedInMemoryAndSize) {
    file_.FileLimit = 3'000'000;
    ASSERT_TRUE(file_.Open(Reports().string(), 0));
    const std::string piece(64 * 1024, 'z');
    for (int i = 0; i < 100; ++i) Scanner(piece);  // 6.5 MB without a line end
    file_.Close();
    uintmax_t size = fs::file_size(file_.Path());
    EXPECT_LE(size, 3'000'000u);
    EXPECT_GT(size, 2'000'000u);
    EXPECT_NE(Contents().find("was not kept"), std::string::npos);
}

// The folder keeps the newest reports within its size, the oldest removed
// first, also while a report grows; other files are left alone.
TEST_F(ReportFileTest, TheFolderStaysWithinItsSize) {
    fs::create_directories(Reports());
    auto old = [&](const char* name, size_t bytes) { std::ofstream(Reports() / name) << std::string(bytes, 'o'); };
    old("2020-01-01_000001.txt", 40000);
    old("2020-01-01_000002.txt", 30000);
    old("2020-01-01_000002-2.txt", 20000);
    old("2020-01-01_000003.txt", 10000);
    old("notes.txt", 500000);
    fs::create_directory(Reports() / "2020-01-01_000000.txt");  // no file: not counted, left alone
    file_.FolderLimit = 100000;
    ASSERT_TRUE(file_.Open(Reports().string(), 1000000000));  // 100,000 bytes of reports: all stay
    EXPECT_TRUE(fs::exists(Reports() / "2020-01-01_000001.txt"));
    // As the new one grows past 0, then past 40,000 bytes, the oldest go first.
    Scanner("x\r\n");
    file_.Sync();
    EXPECT_FALSE(fs::exists(Reports() / "2020-01-01_000001.txt"));
    EXPECT_TRUE(fs::exists(Reports() / "2020-01-01_000002.txt"));
    for (int i = 0; i < 2000; ++i) Scanner("a report line of some thirty bytes\r\n");  // 72,000 bytes
    file_.Sync();
    EXPECT_FALSE(fs::exists(Reports() / "2020-01-01_000002.txt"));
    EXPECT_FALSE(fs::exists(Reports() / "2020-01-01_000002-2.txt"));
    EXPECT_TRUE(fs::exists(Reports() / "2020-01-01_000003.txt"));
    file_.Close();
    EXPECT_TRUE(fs::exists(Reports() / "notes.txt"));
    EXPECT_TRUE(fs::is_directory(Reports() / "2020-01-01_000000.txt"));
    uintmax_t total = 0;
    for (const auto& e : fs::directory_iterator(Reports()))
        if (e.is_regular_file() && TReportFile::IsReportName(e.path().filename().c_str())) total += e.file_size();
    EXPECT_LE(total, 100000u);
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

// Root's report folder on a path another user can change: what that user does
// never makes root change the mode of, or remove files from, another folder.
constexpr uid_t kNobody = 65534;

class RootsReportFolder : public ReportFileTest {
protected:
    void SetUp() override {
        ReportFileTest::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "needs root, with nobody as the other user";
        // Root's own folder that a link might lead to, with a file named like a report.
        victim_ = dir_ / "victim";
        fs::create_directory(victim_);
        chmod(victim_.c_str(), 0755);
        for (int k = 0; k < 60; ++k) {
            char name[32];
            snprintf(name, sizeof name, "2020-01-01_0000%02d.txt", k);
            std::ofstream(victim_ / name) << "root's\n";
        }
    }
    // The victim as it was: its mode and its 60 files, nothing new.
    void ExpectVictimUntouched(const char* what) {
        struct stat st;
        ASSERT_EQ(stat(victim_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u) << what;
        int files = 0;
        for (auto& e : fs::directory_iterator(victim_)) files += e.path().filename().string().size() == 21;
        EXPECT_EQ(files, 60) << what;
        EXPECT_EQ(std::distance(fs::directory_iterator(victim_), fs::directory_iterator()), 60) << what;
    }
    // A folder owned by nobody, with the given mode.
    fs::path NobodysFolder(const char* name, mode_t mode) {
        fs::path p = dir_ / name;
        fs::create_directory(p);
        chown(p.c_str(), kNobody, kNobody);
        chmod(p.c_str(), mode);
        return p;
    }
    void LinkAs(uid_t owner, const fs::path& target, const fs::path& link) {
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), owner, owner), 0);
    }

    fs::path victim_;
};

TEST_F(RootsReportFolder, LinksOnTheWayFollowOnlyTheirOwnersRule) {
    struct TCase {
        const char* What;
        std::function<fs::path()> Make;  // the reports folder to open
        bool Opens;
    };
    const std::vector<TCase> cases = {
        {"nobody's link in nobody's own folder (sudo keeping HOME)",
         [&] {
             fs::path home = NobodysFolder("home", 0755);
             fs::path v = home / ".local/state/vtshell";
             fs::create_directories(v);
             for (const fs::path& p : {home / ".local", home / ".local/state", v}) chown(p.c_str(), kNobody, kNobody);
             LinkAs(kNobody, victim_, v / "reports");
             return v / "reports";
         },
         false},
        {"nobody's link to a folder on the way, in a shared sticky folder",
         [&] {
             fs::path shared = NobodysFolder("shared", 01777);
             chown(shared.c_str(), 0, 0);
             LinkAs(kNobody, victim_.parent_path(), shared / "state");
             return shared / "state/victim";
         },
         false},
        {"root's own link is followed",
         [&] {
             fs::create_directory(dir_ / "mine");
             LinkAs(0, dir_ / "mine", dir_ / "link");
             return dir_ / "link/reports";
         },
         true},
    };
    for (const TCase& c : cases) {
        fs::path folder = c.Make();
        TReportFile file;
        EXPECT_EQ(file.Open(folder.string(), 0), c.Opens) << c.What;
        file.Close();
        // The Reports dialog's reader walks the same way.
        TReportFolder reader;
        std::string reason;
        EXPECT_EQ(reader.Open(folder.string(), reason), c.Opens) << c.What << ": " << reason;
        ExpectVictimUntouched(c.What);
        for (const char* name : {"home", "shared", "mine", "link"}) fs::remove_all(dir_ / name);
    }
}

// A folder on the way swapped for a link to root's folder and back, as fast as
// nobody can, while root opens its report folder again and again.
TEST_F(RootsReportFolder, AFolderFlippedForALinkIsNeverFollowed) {
    fs::path state = NobodysFolder("state", 0755);
    fs::create_directory(state / "real");
    chown((state / "real").c_str(), kNobody, kNobody);
    LinkAs(kNobody, victim_, state / "flip");
    pid_t flipper = fork();
    ASSERT_GE(pid_t(flipper), 0);
    if (flipper == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        std::string a = (state / "real").string(), b = (state / "flip").string();
        for (;;) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    }
    int opened = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (int i = 0; i < 2000 && std::chrono::steady_clock::now() < until; ++i) {
        TReportFile file;
        // "real/reports" when the folder is there: root makes its own reports in it.
        if (file.Open((state / "real" / "reports").string(), i)) ++opened;
        file.Close();
        TReportFile other;
        if (other.Open((state / "flip").string(), i)) ++opened;  // nobody's folder, or nobody's link
        other.Close();
    }
    kill(flipper, SIGKILL);
    waitpid(flipper, nullptr, 0);
    ExpectVictimUntouched("after the flips");
    EXPECT_GT(opened, 0);  // the real folder was reached now and then
}

}  // namespace
