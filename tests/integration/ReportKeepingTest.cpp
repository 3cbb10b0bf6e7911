// The whole report of a scan kept after it: scrolling back on the desktop through
// the rows that left the text window, and the report file written as the run goes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include "app/ShellCommands.h"
#include "app/TShellApp.h"
#include "platform/base/KeyCodes.h"
#include "platform/bios/TickService.h"
#include "platform/input/TKeyboard.h"
#include "tests/support/ScreenText.h"
#include "scan/RunState.h"
#include "scan/ScanCommands.h"
#include "tests/integration/TShellScanFixture.h"
#include "tests/support/THeadlessSession.h"

namespace fs = std::filesystem;

namespace {
using namespace shellscantest;

// "line 001" ..., every 50th a finding: "line 050.com  Virus (Test)".
std::string LineText(int k) {
    char text[64];
    std::snprintf(text, sizeof text, k % 50 == 0 ? "line %03d.com  Virus (Test)" : "line %03d", k);
    return text;
}

class ReportKeeping : public TShellScanFixture {
protected:
    void SetUp() override {
        TShellScanFixture::SetUp();
        // The reports in the test's folder, where the cases plant what stands in their way.
        setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    }

    // A report of n lines, LineText(1) to LineText(n).
    void LongScript(int n) {
        std::string s;
        for (int k = 1; k <= n; ++k) s += "print " + LineText(k) + "\\r\\n\n";
        Script(s);
    }
    void Press(uint16_t code) {
        TEvent e;
        e.What = evKeyDown;
        e.KeyDown.KeyCode = code;
        App->HandleEvent(e);
    }
    void Wheel(int notch, int x = 40, int y = 12) {
        TEvent e;
        e.What = evMouseWheel;
        e.Mouse.Where = TPoint(x, y);
        e.Mouse.Wheel = int8_t(notch);
        App->HandleEvent(e);
    }
    // The desktop's top row without the position marker.
    static std::string TopLine() {
        std::string s = Trimmed(1);
        size_t mark = s.rfind(" [-");
        return mark == std::string::npos ? s : s.substr(0, s.find_last_not_of(' ', mark) + 1);
    }
    static std::string Marker() {
        std::string s = Trimmed(1);
        size_t mark = s.rfind('[');
        return mark == std::string::npos || s.back() != ']' ? "" : s.substr(mark);
    }
    fs::path Reports() const { return dir_ / "state" / "vtshell" / "reports"; }
    std::vector<fs::path> ReportFiles() const {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Reports(), ec)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }
};

// The 300-line report: an empty row, the header, lines 1 to 300, the outcome's
// empty row, the virus line, an empty row and the cursor's row make 306 rows;
// the window shows the last 23, so 283 rows lie above the last screen, whose
// top row is line 282.
TEST_F(ReportKeeping, KeysAndWheelScrollTheReportBack) {
    LongScript(300);
    Scan();
    ASSERT_EQ(TopLine(), "line 282");
    EXPECT_EQ(Marker(), "");
    struct TStep {
        const char* What;
        std::function<void()> Do;
        std::string Top;
        std::string Marker;
    };
    const std::vector<TStep> steps = {
        {"Up", [&] { Press(kbUp); }, "line 281", "[-1]"},
        {"PgUp", [&] { Press(kbPgUp); }, "line 259", "[-23]"},
        {"Left (no sideways)", [&] { Press(kbLeft); }, "line 259", "[-23]"},
        {"PgDn", [&] { Press(kbPgDn); }, "line 281", "[-1]"},
        {"Down", [&] { Press(kbDown); }, "line 282", ""},
        {"Down at the end", [&] { Press(kbDown); }, "line 282", ""},
        {"Home", [&] { Press(kbHome); }, "", "[-283]"},
        {"PgUp at the top", [&] { Press(kbPgUp); }, "", "[-283]"},
        {"PgUp past the top",
         [&] {
             Press(kbDown);
             Press(kbDown);
             Press(kbPgUp);
         },
         "", "[-283]"},
        {"Down", [&] { Press(kbDown); }, "VIROTRAP.EXE C: /f /q", "[-282]"},
        {"End", [&] { Press(kbEnd); }, "line 282", ""},
        {"wheel up", [&] { Wheel(-1); }, "line 279", "[-3]"},
        {"wheel up", [&] { Wheel(-1); }, "line 276", "[-6]"},
        {"wheel down", [&] { Wheel(1); }, "line 279", "[-3]"},
        {"wheel over the menu bar", [&] { Wheel(-1, 10, 0); }, "line 279", "[-3]"},
        {"another key", [&] { Press(KeyCodeOf('x')); }, "line 282", ""},
        {"PgUp PgUp",
         [&] {
             Press(kbPgUp);
             Press(kbPgUp);
         },
         "line 238", "[-44]"},
    };
    for (const TStep& s : steps) {
        s.Do();
        EXPECT_EQ(TopLine(), s.Top) << s.What;
        EXPECT_EQ(Marker(), s.Marker) << s.What;
    }
    // Scrolled back 44 rows: line 250's finding is on screen, in its colours.
    int y = -1;
    for (int r = 1; r < 24; ++r)
        if (Trimmed(r) == "line 250.com  Virus (Test)") y = r;
    ASSERT_GT(y, 0);
    EXPECT_EQ(AttrAt(0, y), 0x1E);
    EXPECT_EQ(AttrAt(14 + 6, y), 0x1C);
    EXPECT_EQ(AttrAt(79, 1), 0x70);  // the marker
    // The last screen is the picture, as before; the menus and status line never change.
    EXPECT_EQ(RowBytes(0).substr(0, 9), "  System ");
    EXPECT_EQ(RowBytes(24).substr(0, 12), " Alt-X Exit ");
    // A command (here a new run) brings the last screen back, and the new report
    // replaces the old one: it is short, so there is nothing above it.
    Script("print short report\\r\\n");
    Scan();
    EXPECT_EQ(App->Background()->ScrollOffset(), 0);
    EXPECT_EQ(Trimmed(3), "short report");
    Press(kbHome);
    EXPECT_EQ(Trimmed(3), "short report");
    EXPECT_EQ(Marker(), "");
}

TEST_F(ReportKeeping, HistoryKeepsTheNewestRows) {
    // 10,200 lines: the oldest rows fall out of the history, the newest 10,000 stay.
    std::string s;
    for (int k = 1; k <= 10200; ++k) s += "print row " + std::to_string(k) + "\\r\\n\n";
    Script(s);
    Scan();
    Press(kbHome);
    // 10,205 rows less the 23 of the last screen: 10,182 above it, of which the
    // newest 10,000 are kept, from row 182 (the report's "row 181") on.
    EXPECT_EQ(Marker(), "[-10000]");
    EXPECT_EQ(TopLine(), "row 181");
    Press(kbDown);
    EXPECT_EQ(TopLine(), "row 182");
}

// The file holds the report as the window showed it, as UTF-8, while the run goes
// (rows that have left the window and the ones still in it) and whole at its end.
TEST_F(ReportKeeping, FileOfARunWithAVirusAndAStop) {
    std::string script, expected = "\nVIROTRAP.EXE C: /f /q\n";
    for (int k = 1; k <= 30; ++k) {
        script += "print " + LineText(k) + "\\r\\n\n";
        expected += LineText(k) + "\n";
    }
    // "Проверка" in code page 866, then a finding, then silence until the stop.
    script +=
        "print \\x8F\\xE0\\xAE\\xA2\\xA5\\xE0\\xAA\\xA0\\r\\n\nprint file.com  Virus (Test)\\r\\n\nsleep 20000\nprint "
        "never\n";
    expected += "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD1\x80\xD0\xBA\xD0\xB0\nfile.com  Virus (Test)\n";
    Script(script);
    std::string during;
    onTick = [&] {
        std::vector<fs::path> files = ReportFiles();
        if (files.size() != 1 || !during.empty()) return;
        std::string text = ReadFile(files[0]);
        if (text.find("Virus (Test)") == std::string::npos) return;
        during = text;
        // The stop key's command, as the run-time status line makes it of Esc.
        TEvent e;
        e.What = evCommand;
        e.Message.Command = cmStopScan;
        App->HandleEvent(e);
    };
    Scan();
    EXPECT_TRUE(Aborted);
    EXPECT_EQ(during, expected);  // what a kill at that moment would have left
    std::vector<fs::path> files = ReportFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadFile(files[0]), expected + "\nAborted.\nViruses have been detected !\n\n");
    struct stat st;
    ASSERT_EQ(stat(Reports().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::string name = files[0].filename().string();
    EXPECT_EQ(name.size(), 21u) << name;  // YYYY-MM-DD_HHMMSS.txt
    EXPECT_EQ(name.substr(4, 1) + name.substr(7, 1) + name.substr(10, 1), "--_");
}

// The file keeps the scanner's text, the screen what it can show: names with
// characters code page 866 lacks are '?' in the window and themselves in the
// file; a line wider than the window is one line of the file, a line exactly
// as wide no line and an empty one; a rewritten progress line its last state.
TEST_F(ReportKeeping, TheFileHoldsTheScannersTextTheScreenWhatItShows) {
    const std::string name =
        "R\xC3\xA9sum\xC3\xA9-M\xC3\xBC"
        "ller-\xC3\xB1-\xF0\x9F\x98\x80.com";                                 // Résumé-Müller-ñ-😀.com
    const std::string cyrillic = "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";  // Папка
    const std::string box = "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97";           // ╔═╗
    const std::string wide = "left in pla" + std::string(180, 'x') + "ce", exact(80, 'e');
    auto escaped = [](const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += c >= 0x80 ? std::string(hex) : std::string(1, char(c));
        }
        return out;
    };
    Script("print Virus (Test) " + escaped(name) +
           " - left in place\\r\\n\n"
           "print " +
           escaped(cyrillic + " " + box) +
           "\\r\\n\n"
           "print " +
           wide +
           "\\r\\n\n"
           "print " +
           exact +
           "\\r\\n\n"
           "print Scanning /a  1\n"
           "print \\rScanning /bbbbbb  20\n"
           "print \\r                    \\rFiles checked: 2\\r\\n\n");
    Scan();
    // The screen: one '?' for each character code page 866 lacks.
    EXPECT_EQ(Trimmed(3), "Virus (Test) R?sum?-M?ller-?-?.com - left in place");
    EXPECT_EQ(Trimmed(4), "\x8F\xA0\xAF\xAA\xA0 \xC9\xCD\xBB");
    std::vector<fs::path> files = ReportFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadFile(files[0]), "\nVIROTRAP.EXE C: /f /q\nVirus (Test) " + name + " - left in place\n" + cyrillic +
                                      " " + box + "\n" + wide + "\n" + exact +
                                      "\nFiles checked: 2\n\nViruses have been detected !\n\n");
}

TEST_F(ReportKeeping, KeepsTheNewestFiftyReports) {
    fs::create_directories(Reports());
    for (int k = 0; k < 55; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "2020-01-01_0000%02d.txt", k);
        std::ofstream(Reports() / name) << "old\n";
    }
    std::ofstream(Reports() / "2020-01-01_000054-2.txt") << "old, the same second\n";
    std::ofstream(Reports() / "notes.txt") << "not a report\n";
    Script("print hello\\r\\n\n");
    Scan();
    std::vector<fs::path> files = ReportFiles();
    // 50 reports (the new one and the 49 newest old ones) and the stranger.
    ASSERT_EQ(files.size(), 51u);
    EXPECT_EQ(files[0].filename(), "2020-01-01_000007.txt");
    EXPECT_EQ(files[47].filename(), "2020-01-01_000054-2.txt");  // listed by name here, newer by its suffix
    EXPECT_EQ(files[48].filename(), "2020-01-01_000054.txt");
    EXPECT_EQ(files[50].filename(), "notes.txt");
    EXPECT_TRUE(fs::exists(Reports() / "notes.txt"));
    std::string newest;
    for (const fs::path& f : files)
        if (ReadFile(f).find("hello") != std::string::npos) newest = f.filename();
    EXPECT_FALSE(newest.empty());
}

// A state folder that cannot be written: the scan and its report on screen are
// as ever, with no message, and nothing is written anywhere else.
TEST_F(ReportKeeping, UnwritableStateFolderDisturbsNothing) {
    struct TCase {
        const char* What;
        std::function<void()> Make;
    };
    std::vector<TCase> cases = {
        {"a file where the folder should be", [&] { std::ofstream(dir_ / "state") << "x"; }},
    };
    if (geteuid() != 0) {
        cases.push_back({"a folder without write permission", [&] {
                             fs::create_directories(Reports());
                             fs::permissions(Reports(), fs::perms::owner_read | fs::perms::owner_exec);
                         }});
    } else {
        // Only the superuser can give a folder or a link to another user.
        cases.push_back({"a folder of another user", [&] {
                             fs::create_directories(Reports());
                             ASSERT_EQ(chown(Reports().c_str(), 65534, 65534), 0);
                         }});
        cases.push_back({"a link to the folder made by another user", [&] {
                             fs::create_directories(dir_ / "state" / "vtshell");
                             fs::create_directories(dir_ / "elsewhere");
                             fs::create_symlink(dir_ / "elsewhere", Reports());
                             ASSERT_EQ(lchown(Reports().c_str(), 65534, 65534), 0);
                         }});
    }
    for (const TCase& c : cases) {
        std::error_code ec;
        if (fs::is_directory(Reports(), ec)) fs::permissions(Reports(), fs::perms::owner_all, ec);
        fs::remove_all(dir_ / "state");
        fs::remove_all(dir_ / "elsewhere");
        c.Make();
        Script("print file.com  Virus (Test)\\r\\n\n");
        Scan();
        EXPECT_FALSE(Aborted) << c.What;
        EXPECT_EQ(Trimmed(3), "file.com  Virus (Test)") << c.What;
        EXPECT_EQ(Trimmed(5), "Viruses have been detected !") << c.What;
        EXPECT_FALSE(App->ScanJob.Report.File.IsOpen()) << c.What;
        if (fs::is_directory(dir_ / "elsewhere")) {
            EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere")) << c.What;
        }
        if (fs::is_directory(Reports(), ec) && !fs::is_symlink(Reports())) {
            EXPECT_TRUE(fs::is_empty(Reports())) << c.What;
        }
    }
}

}  // namespace
