// On a terminal the progress line is rewritten with CR within the terminal's
// width, at most 10 times a second, and each report line starts on a clean row.
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <chrono>
#include "ScannerFixture.h"
#include "virotrap/HostText.h"
#include "virotrap/TReport.h"

namespace {
using namespace scannertest;

TEST_F(TScannerTest, ProgressLineOnATerminal) {
    std::string deep = Tree;
    for (int i = 0; i < 6; ++i) {
        deep += "/a-rather-long-folder-name-" + std::to_string(i);
        mkdir(deep.c_str(), 0755);
        for (int f = 0; f < 400; ++f) WriteFile(deep + "/f" + std::to_string(f), "MZ" + std::string(3000, char(f)));
    }
    WriteFile(deep + "/x.com", Eicar());
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 40;
    int master;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string db = "/d:" + Database;
        execl(VIROTRAP_PATH, VIROTRAP_PATH, Tree.c_str(), "/g", db.c_str(), nullptr);
        _exit(127);
    }
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the child side is gone
        out.append(buf, size_t(n));
    }
    int status;
    waitpid(pid, &status, 0);
    close(master);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    // Segments between CRs and line ends: the passing ones (progress, loading
    // and the blanks that clear them) fit the width, so CR returns to their start.
    size_t rewrites = 0;
    bool findingAtStart = false;
    std::string row;
    for (char c : out + "\n") {
        if (c != '\r' && c != '\n') {
            row += c;
            continue;
        }
        bool passing = row.rfind("Scanning ", 0) == 0 || row.rfind("Loading ", 0) == 0 ||
                       row.find_first_not_of(' ') == std::string::npos;
        if (passing) {
            EXPECT_LE(Columns(row), 39u) << row;
        }
        if (row.rfind("Scanning ", 0) == 0) ++rewrites;
        if (row.rfind("Virus (Eicar-Test-Signature.UNOFFICIAL) ", 0) == 0) findingAtStart = true;
        row.clear();
    }
    EXPECT_GT(rewrites, 0u);
    EXPECT_LE(rewrites, size_t(seconds * 10) + 1);  // the throttle, whatever the speed
    EXPECT_TRUE(findingAtStart) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

// Folder names in CJK take two columns a character: the progress line still
// fits a 40-column terminal (so CR returns to its start and no row is left
// behind), and a name's right-to-left override shows as its bytes.
TEST_F(TScannerTest, ProgressLineCountsWideCharacters) {
    // The target itself is such a folder: the first progress line shows it.
    const std::string top = Tree + "/漢字の長いフォルダ名前\xe2\x80\xae";
    std::string deep = top;
    mkdir(top.c_str(), 0755);
    for (int i = 0; i < 5; ++i) {
        deep += "/漢字の長いフォルダ名前" + std::to_string(i);
        mkdir(deep.c_str(), 0755);
        for (int f = 0; f < 300; ++f) WriteFile(deep + "/f" + std::to_string(f), "MZ" + std::string(3000, char(f)));
    }
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 40;
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string db = "/d:" + Database;
        execl(VIROTRAP_PATH, VIROTRAP_PATH, top.c_str(), "/g", db.c_str(), nullptr);
        _exit(127);
    }
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    int status;
    waitpid(pid, &status, 0);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    size_t wide = 0;
    std::string row;
    for (char c : out + "\n") {
        if (c != '\r' && c != '\n') {
            row += c;
            continue;
        }
        if (row.rfind("Scanning ", 0) == 0 || row.find_first_not_of(' ') == std::string::npos) {
            EXPECT_LE(Columns(row), 39u) << row;
            wide += row.find("名前") != std::string::npos;
        }
        row.clear();
    }
    EXPECT_GT(wide, 0u) << out;
    EXPECT_EQ(out.find("\xe2\x80\xae"), std::string::npos);
    EXPECT_NE(out.find("\\xe2\\x80\\xae"), std::string::npos) << out;
}

// A terminal resized during the scan (the front end gives it the size of its
// text window): the next progress line and the blanks that clear it fit the new
// width.
TEST(ReportProgress, FollowsAResizedTerminal) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 40;
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    const std::string folder = "/" + std::string(100, 'a');
    {
        TReport report(false, slave);
        report.Progress(folder, 1);
        size.ws_col = 20;
        ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
        usleep(150000);  // past the throttle of ten rewrites a second
        report.Progress(folder, 2);
        report.Line("done");
    }
    close(slave);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(master);
    std::vector<size_t> columns;
    std::string row;
    for (char c : out) {
        if (c != '\r' && c != '\n') {
            row += c;
        } else if (!row.empty()) {
            columns.push_back(Columns(row));
            row.clear();
        }
    }
    // The first progress line, the second over it (padded to the first's width
    // as the terminal has it now), the blanks that clear it, the line.
    EXPECT_EQ(columns, (std::vector<size_t>{39, 19, 19, 4})) << testing::PrintToString(out);
}
}  // namespace
