// Whole scans through the application: the fake scanner on a real
// pseudo-terminal, its report coloured into the text window, the outcome lines,
// the stop key, the advertisement option, and hostile scanners.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "app/ShellCommands.h"
#include "app/TShellApp.h"
#include "options/TOptionsDialog.h"
#include "platform/base/KeyCodes.h"
#include "platform/bios/TickService.h"
#include "platform/dos/ProcessTree.h"
#include "platform/input/TKeyboard.h"
#include "tests/support/ScreenText.h"
#include "platform/screen/THeadlessBackend.h"
#include "platform/tv/TMenuBar.h"
#include "platform/tv/TStatusLine.h"
#include "scan/RunState.h"
#include "tests/integration/TShellScanFixture.h"
#include "tests/support/THeadlessSession.h"
#include "tests/support/THeadlessApp.h"

namespace fs = std::filesystem;

namespace {
using namespace shellscantest;

bool Gone(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

class ScanRun : public TShellScanFixture {
protected:
    // At the first tick at which text is on the screen, types key; typed tells.
    void TypeWhenShown(const std::string& text, uint16_t key, bool& typed) {
        typed = false;
        onTick = [text, key, &typed] {
            if (!typed && FindRow(text) >= 0) {
                Key(key);
                typed = true;
            }
        };
    }
    static void Key(uint16_t code) { THeadlessApp::Key(code); }
    // The bells rung so far: a bell rings after the frame it belongs to.
    int Bells() const {
        TScreen::Flush();
        return THeadlessSession::Backend().Bells;
    }
    // Bells are at most one every 250 ms: waits until n have rung (or 5 s).
    int WaitBells(int n) const {
        for (int i = 0; i < 250 && Bells() < n; ++i) usleep(20000);
        return Bells();
    }
    uint32_t& Environment() { return App->OptionsDialog->EnvironmentOptions->Value; }

    // The row holding text, -1 if none.
    static int FindRow(const std::string& text) {
        for (int y = 0; y < TScreen::ScreenHeight; ++y)
            if (RowBytes(y).find(text) != std::string::npos) return y;
        return -1;
    }
    // The attribute of the character at offset i of text, found on the screen.
    static uint8_t AttrOf(const std::string& text, size_t i = 0) {
        int y = FindRow(text);
        if (y < 0) return 0;
        return AttrAt(int(RowBytes(y).find(text) + i), y);
    }
};

TEST_F(ScanRun, NormalEndShowsHeaderReportAndGivesTheScreenBack) {
    Script("print Scanner ready\\r\\n\nexit 3\n");
    Scan();
    EXPECT_EQ(Trimmed(1), "");
    EXPECT_EQ(Trimmed(2), "VIROTRAP.EXE C: /f /q");
    EXPECT_EQ(Trimmed(3), "Scanner ready");
    EXPECT_EQ(AttrOf("Scanner ready"), 0x1E);
    EXPECT_EQ(Trimmed(4), "");  // the outcome's empty line; no outcome text: the exit code is not examined
    EXPECT_EQ(Trimmed(5), "");
    // Menus back, the clock on top, the report kept as the desktop picture.
    EXPECT_EQ(RowBytes(0).substr(0, 9), "  System ");
    EXPECT_EQ(RowBytes(24).substr(0, 12), " Alt-X Exit ");
    EXPECT_EQ(App->Views.back(), App->Clock);
    EXPECT_EQ(App->Background()->ScreenCopy[2 * 80 + 0], uint16_t(0x1E00 | 'S'));
    EXPECT_FALSE(App->ScanJob.Running);
    EXPECT_EQ(Bells(), 1);  // the final beep
}

TEST_F(ScanRun, ReportColoursAndTheVirusOutcome) {
    Script(
        "print Virotrap Version 1.2\\r\\n"
        "print Checking disk C:\\r\\n"
        "print file.com  Virus (Test)\\r\\n"
        "print Files checked: 12\\r\\n");
    Scan();
    EXPECT_EQ(AttrOf("Virotrap"), 0x1E);
    EXPECT_EQ(AttrOf("1.2", 0), 0x1A);
    EXPECT_EQ(AttrOf("1.2", 1), 0x1A);
    EXPECT_EQ(AttrOf("Checking disk C:", 14), 0x1F);  // the drive letter
    EXPECT_EQ(AttrOf("Checking disk C:", 15), 0x1F);  // and the colon, after which a line break follows
    int disk = FindRow("Checking disk C:");
    EXPECT_EQ(Trimmed(disk + 1), "");
    EXPECT_EQ(AttrOf("Virus (Test)", 0), 0x1E);
    EXPECT_EQ(AttrOf("Virus (Test)", 6), 0x1C);
    EXPECT_EQ(AttrOf("Virus (Test)", 7), 0x1C);
    EXPECT_EQ(AttrOf("Files checked: 12", 15), 0x1F);
    EXPECT_EQ(AttrOf("Viruses have been detected !"), 0x1F);
    EXPECT_EQ(FindRow("Aborted."), -1);
}

TEST_F(ScanRun, RussianReportInCodePage866AndUtf8) {
    // "Проверка диска C:" once in code page 866 bytes and once in UTF-8.
    Script(
        "print \\x8F\\xE0\\xAE\\xA2\\xA5\\xE0\\xAA\\xA0 \\xA4\\xA8\\xE1\\xAA\\xA0 C:\\r\\n"
        "print \xD0\x9F\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD1\x80\xD0\xBA\xD0\xB0 "
        "\xD0\xB4\xD0\xB8\xD1\x81\xD0\xBA\xD0\xB0 D:\\r\\n");
    Scan();
    std::string cp866 = "\x8F\xE0\xAE\xA2\xA5\xE0\xAA\xA0 \xA4\xA8\xE1\xAA\xA0 ";
    EXPECT_EQ(AttrOf(cp866 + "C:", 15), 0x1F);
    EXPECT_EQ(AttrOf(cp866 + "D:", 15), 0x1F);
    EXPECT_EQ(AttrOf(cp866 + "D:", 16), 0x1F);
}

TEST_F(ScanRun, EscStopsTheScannerWithoutTheFinalBeep) {
    Script("pid pid\nprint alpha\nprint beta\nsleep 5000\nprint never\n");
    Key(kbEsc);
    Scan();
    // Stopped at its first character, or before it when the first tick came first.
    EXPECT_TRUE(Trimmed(3) == "a" || Trimmed(3).empty()) << Trimmed(3);
    EXPECT_EQ(FindRow("never"), -1);
    EXPECT_EQ(AttrOf("Aborted."), 0x1B);
    EXPECT_EQ(Bells(), 0);
    EXPECT_TRUE(Aborted);
    // The scanner's process is gone, and the line buffer holds nothing of it.
    std::istringstream ids(ReadFile(dir_ / "pid"));
    pid_t pid = 0;
    ids >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Gone(pid));
    EXPECT_EQ(ReportLine.LineBuf(), "");
    // Esc no longer stops anything: the normal status line is back.
    EXPECT_EQ(RowBytes(24).substr(0, 12), " Alt-X Exit ");
}

TEST_F(ScanRun, EscDuringSilenceActsAtOnce) {
    // If the Esc reached the scanner, waitkey would echo it. The Esc acts before
    // the scanner's first character, which comes a second later.
    Script("sleep 1000\nprint first\nwaitkey\nprint second\n");
    Key(kbEsc);
    Scan();
    EXPECT_EQ(FindRow("first"), -1);
    EXPECT_EQ(FindRow("key:"), -1);
    EXPECT_EQ(FindRow("second"), -1);
    EXPECT_GE(FindRow("Aborted."), 0);
}

TEST_F(ScanRun, AnswerTypedAtThePromptReachesTheScanner) {
    Script("print Check another diskette (Y/N) ?\nwaitkey\nprint done\\r\\n");
    bool typed;
    TypeWhenShown("(Y/N) ?", KeyCodeOf('y'), typed);
    Scan();
    EXPECT_TRUE(typed);
    EXPECT_GE(FindRow("key:79"), 0);
    EXPECT_GE(FindRow("done"), 0);
    EXPECT_EQ(AttrOf("(Y/N)", 1), 0x1F);  // Y on the prompt line is white
    EXPECT_EQ(AttrOf("(Y/N)", 3), 0x1F);
}

TEST_F(ScanRun, AKeyReachesTheScannerHoweverItWaitsForIt) {
    // A wait in poll or select before the read, and a read by a grandchild.
    std::ofstream(dir_ / "ask.sh") << "#!/bin/sh\necho 'Go on (Y/N) ?'\nk=$(head -c 1)\necho \"key:$k\"\n";
    chmod((dir_ / "ask.sh").c_str(), 0755);
    // ask3.sh, a shell under it, ask.sh under that and head reading the key.
    std::ofstream(dir_ / "ask3.sh") << "#!/bin/sh\nsh -c './ask.sh; true'\n";
    chmod((dir_ / "ask3.sh").c_str(), 0755);
    struct Case {
        const char* name;
        const char* program;
        const char* wait;
        const char* expected;
    };
    const Case cases[] = {
        {"poll", "VIROTRAP.EXE", "pollkey", "key:79"},
        {"select", "VIROTRAP.EXE", "selectkey", "key:79"},
        {"a grandchild's read", "ask.sh", "", "key:y"},
        {"a read three processes down", "ask3.sh", "", "key:y"},
    };
    for (const Case& c : cases) {
        App->ScanJob.SetProgramPath(c.program);
        Script(std::string("print Go on (Y/N) ?\r\n\n") + c.wait + "\n");
        bool typed;
        TypeWhenShown("(Y/N) ?", KeyCodeOf('y'), typed);
        Scan();
        EXPECT_TRUE(typed) << c.name;
        EXPECT_GE(FindRow(c.expected), 0) << c.name;
        EXPECT_EQ(FindRow("Aborted."), -1) << c.name;
    }
}

TEST_F(ScanRun, PromptColonBeepsAndCancelsTheFinalBeep) {
    Script("print Check another diskette:\\r\\n");
    Scan();
    EXPECT_EQ(Bells(), 1);  // the colon's beep only
}

TEST_F(ScanRun, AdvertisementSkippedAtTheFirstModeSet) {
    Environment() |= eoNoAdvert;
    Script("print report\\r\\n\nmode 3\nprint SHOWN-AD\n");
    Scan();
    EXPECT_GE(FindRow("report"), 0);
    EXPECT_EQ(FindRow("SHOWN-AD"), -1);
    EXPECT_EQ(AttrOf("The advertisement has been skipped."), 0x1B);
    EXPECT_EQ(Bells(), 1);
}

TEST_F(ScanRun, GraphicsModeKeepsTheTextBeforeIt) {
    Script("print before graphics\\r\\n\nmode 19\nprint in graphics\nmode 3\nprint after\\r\\n\n");
    Scan();
    // The picture is the screen as it was at the graphics mode set.
    const uint16_t* copy = App->Background()->ScreenCopy.get();
    std::string row2;
    for (int x = 0; x < 15; ++x) row2 += char(copy[2 * 80 + x] & 0xFF);  // screen row 3
    EXPECT_EQ(row2, "before graphics");
    EXPECT_EQ(FindRow("after"), -1);
    EXPECT_FALSE(TScreen::Blanked);
}

TEST_F(ScanRun, ScannerEndingInGraphicsGivesTheScreenBack) {
    Script("print text\\r\\n\nmode 18\n");
    Scan();
    EXPECT_FALSE(TScreen::Blanked);
    EXPECT_GE(FindRow("text"), 0);
    EXPECT_EQ(RowBytes(24).substr(0, 12), " Alt-X Exit ");
}

TEST_F(ScanRun, LoadFailures) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* why;
    };
    std::vector<Case> cases = {
        {"missing", [](const fs::path&) {}, "Not found"},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, "No permission to run it"},
        {"plain",
         [](const fs::path& p) {
             std::ofstream(p) << "not a program\n";
             chmod(p.c_str(), 0755);
         },
         "Not a program"},
        {"noexec",
         [](const fs::path& p) {
             fs::copy_file(kScanner, p);
             chmod(p.c_str(), 0644);
         },
         "No permission to run it"},
        {"broken", [](const fs::path& p) { fs::create_symlink("/nonexistent/scanner", p); }, "Not found"},
        {"nodir\\scanner", [](const fs::path&) {}, "Not found"},
        {"D:\\scanner", [](const fs::path&) {}, "No such drive"},
    };
    for (const Case& c : cases) {
        fs::path p = dir_ / c.name;
        c.make(p);
        App->ScanJob.SetProgramPath(c.name);
        Scan();
        std::string line = std::string("Error loading ") + c.name + ".";
        EXPECT_EQ(AttrOf(line), 0x1B) << c.name;
        // The reason on the next row, in the same colour.
        std::string why = std::string(c.why) + "; the path is set in Options (Alt-O).";
        int row = FindRow(line);
        ASSERT_GE(row, 0) << c.name;
        EXPECT_EQ(RowBytes(row + 1).substr(0, why.size()), why) << c.name;
        EXPECT_EQ(AttrOf(why), 0x1B) << c.name;
        EXPECT_EQ(FindRow("Viruses"), -1);
        EXPECT_EQ(WaitBells(int(&c - cases.data()) + 1), int(&c - cases.data()) + 1) << c.name;
    }
    EXPECT_EQ(Bells(), int(cases.size()));  // not stopped: the final beep sounds
}

TEST_F(ScanRun, TargetsAndOptionsReachTheScannerLiterally) {
    App->OptionsDialog->AdditionalOptions->SetText("$(touch pwned) ; | `touch x` 'q' \"r s\"");
    Script("args args\n");
    Scan(cmTestAllHard);
    std::string args = ReadFile(dir_ / "args");
    std::string expected;
    for (const char* a : {"*", "/f", "/q", "$(touch", "pwned)", ";", "|", "`touch", "x`", "'q'", "r s"})
        expected += std::string(a) + '\0';
    EXPECT_EQ(args, expected);
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
    EXPECT_FALSE(fs::exists(dir_ / "x`"));
}

// What the scanner receives is never cut: a typed target of any length, the
// switches and the additional options reach it whole (a cut used to drop a
// switch or end a path somewhere else), and the header shows the line whole,
// wrapped over as many rows as it needs.
TEST_F(ScanRun, CommandLinesOfAnyLengthReachTheScannerWhole) {
    struct TCase {
        const char* What;
        std::string Typed;  // into the Test dialog
        uint32_t Switches;
        std::string Additional;  // the Options dialog's field, 79 at most
        std::vector<std::string> Args;
    };
    const std::string folder = "C:\\home\\u\\" + std::string(100, 'f') + "\\and-another-level-too";
    const std::string db = "/d:/home/u/" + std::string(40, 'd') + ".hdb";
    const std::vector<TCase> cases = {
        {"short", "C:\\tmp", 0x11, "", {"C:\\tmp", "/f", "/q"}},
        {"79 in all", std::string(73, 't'), 0x11, "", {std::string(73, 't'), "/f", "/q"}},
        {"80 in all", std::string(74, 't'), 0x11, "", {std::string(74, 't'), "/f", "/q"}},
        {"200 in all", std::string(194, 't'), 0x11, "", {std::string(194, 't'), "/f", "/q"}},
        {"a long target, switches and a long additional option",
         folder,
         0x13,
         db + " /c:a:3310,b:3310",
         {folder, "/f", "/g", "/q", db, "/c:a:3310,b:3310"}},
    };
    for (const TCase& c : cases) {
        App->OptionsDialog->GeneralOptions->Value = c.Switches;
        App->OptionsDialog->AdditionalOptions->SetText(c.Additional);
        ASSERT_EQ(App->OptionsDialog->AdditionalOptions->Text(), c.Additional) << c.What;
        fs::remove(dir_ / "args");
        Script("args args\n");
        // The Test dialog: its offer selected, replaced by what is typed, then Enter.
        for (char ch : c.Typed) Key(KeyCodeOf(uint8_t(ch)));
        Key(kbEnter);
        Scan(cmTestPath);
        std::string expected;
        for (const std::string& a : c.Args) expected += a + '\0';
        EXPECT_EQ(ReadFile(dir_ / "args"), expected) << c.What;
        std::string header = "VIROTRAP.EXE " + App->ScanJob.CommandLine, rows;
        for (int y = 2; rows.size() < header.size() && y < 24; ++y) rows += RowBytes(y);
        EXPECT_EQ(rows.substr(0, header.size()), header) << c.What;
    }
}

bool resized = false;
bool TakeTestResize() { return std::exchange(resized, false); }

TEST_F(ScanRun, AResizeDuringTheScanKeepsTheStatusLineAndTheReport) {
    TProgram::SetResizeSource(-1, TakeTestResize);
    for (TPoint size : {TPoint(100, 30), TPoint(60, 15)}) {
        Script("print line one\\r\\n\nsleep 400\nprint line two\\r\\n\nsleep 400\n");
        bool asked = false;
        std::string status, clock;
        int one = -1, two = -1;
        onTick = [&] {
            if (!asked && FindRow("line one") >= 0) {
                THeadlessSession::Backend().Size = size;
                resized = asked = true;
            } else if (asked && FindRow("line two") >= 0 && status.empty()) {
                status = Trimmed(size.Y - 1);
                clock = RowBytes(0).substr(size_t(size.X - 9), 9);
                one = FindRow("line one");
                two = FindRow("line two");
            }
        };
        Scan();
        EXPECT_EQ(status, " Esc Stop") << size.X;
        EXPECT_NE(clock.find(':'), std::string::npos) << clock;
        EXPECT_EQ(clock.back(), ' ');
        EXPECT_GT(one, 0) << size.X;
        EXPECT_GT(two, one) << size.X;
        EXPECT_EQ(FindRow("Esc Stop"), -1);
        EXPECT_EQ(Trimmed(size.Y - 1), " Alt-X Exit");
    }
    TProgram::SetResizeSource(-1, nullptr);
}

TEST_F(ScanRun, AResizeDuringTheScanResizesTheScannersTerminal) {
    TProgram::SetResizeSource(-1, TakeTestResize);
    // The text window is the screen between the menu bar and the status line;
    // each case starts at the size the one before left.
    struct Case {
        TPoint Size;
        const char* before;
        const char* after;
    };
    for (const Case& c :
         {Case{TPoint(100, 30), "none 23 80", "winch 28 100"}, Case{TPoint(60, 15), "none 28 100", "winch 13 60"}}) {
        Script("onwinch\nwinch 0 before\nprint ready\r\n\nwinch 20000 after\n");
        bool asked = false;
        onTick = [&] {
            if (!asked && FindRow("ready") >= 0) {
                THeadlessSession::Backend().Size = c.Size;
                resized = asked = true;
            }
        };
        Scan();
        EXPECT_EQ(ReadFile(dir_ / "before"), c.before);
        EXPECT_EQ(ReadFile(dir_ / "after"), c.after);
    }
    TProgram::SetResizeSource(-1, nullptr);
}

TEST_F(ScanRun, TheClockKeepsRunning) {
    Script("sleep 2300\n");
    std::set<std::string> shown;
    onTick = [&] { shown.insert(App->Clock->TimeText); };
    Scan();
    EXPECT_GE(shown.size(), 2u);
}

TEST_F(ScanRun, HostileScanners) {
    struct Case {
        const char* name;
        std::string script;
        bool esc;
        const char* outcome;
        const char* last;  // a line that must have arrived, or null
    };
    std::vector<Case> cases = {
        {"exits at once", "exit 1\n", false, nullptr, nullptr},
        {"garbage", "print \\x00\\x01\\xff\\xfe\\e[\\e]0;t\\x07\\e[=\\e[31m\\xd0\\r\\n\\e[12;\n", false, nullptr,
         nullptr},
        {"flood", "flood 8\nprint the flood's end\\r\\n\n", false, nullptr, "the flood's end"},
        {"grandchild", "grandchild 60000 gc\nprint parent done\\r\\n\n", false, nullptr, "parent done"},
        {"ignores SIGTERM", "ignore_term\nprint zz\nsleep 60000\n", true, "Aborted.", nullptr},
        {"closes output", "closeout\nsleep 60000\n", true, "Aborted.", nullptr},
    };
    for (const Case& c : cases) {
        Script(c.script);
        if (c.esc) Key(kbEsc);
        Scan();
        if (c.outcome)
            EXPECT_GE(FindRow(c.outcome), 0) << c.name;
        else
            EXPECT_EQ(FindRow("Aborted."), -1) << c.name;
        if (c.last) {
            EXPECT_GE(FindRow(c.last), 0) << c.name << ": its last line never arrived";
        }
        EXPECT_EQ(RowBytes(24).substr(0, 12), " Alt-X Exit ") << c.name;
        EXPECT_FALSE(App->ScanJob.Running) << c.name;
        EXPECT_FALSE(valveFired) << c.name << ": ended by the test's safety valve";
    }
    std::istringstream gc(ReadFile(dir_ / "gc"));
    pid_t pid = 0;
    gc >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Gone(pid));
}

pid_t PidIn(const fs::path& file) {
    std::istringstream in(ReadFile(file));
    pid_t pid = 0;
    in >> pid;
    return pid;
}

TEST_F(ScanRun, EscStopsASilentScanner) {
    struct Case {
        const char* name;
        const char* before;
        const char* silence;
    };
    const Case cases[] = {
        {"sleeps", "", "sleep 60000\n"},
        {"ignores SIGINT", "ignore_int\n", "sleep 60000\n"},
        {"stops itself", "", "stopself\nsleep 60000\n"},
    };
    for (const Case& c : cases) {
        Script(std::string("pid pid\n") + c.before + "print ready\\r\\n\n" + c.silence + "print never\n");
        bool typed;
        TypeWhenShown("ready", kbEsc, typed);
        Scan();
        EXPECT_TRUE(typed) << c.name;
        EXPECT_EQ(AttrOf("Aborted."), 0x1B) << c.name;
        EXPECT_EQ(FindRow("never"), -1) << c.name;
        pid_t pid = PidIn(dir_ / "pid");
        ASSERT_GT(pid, 0) << c.name;
        EXPECT_TRUE(Gone(pid)) << c.name;
    }
}

TEST_F(ScanRun, EscWhileTheScannerWaitsForAKeyStopsItAtOnce) {
    Script("print Check another diskette (Y/N) ?\nwaitkey\nprint after\\r\\n");
    bool typed;
    TypeWhenShown("(Y/N) ?", kbEsc, typed);
    Scan();
    EXPECT_GE(FindRow("Aborted."), 0);
    EXPECT_EQ(FindRow("key:"), -1);  // the Esc never reached it
    EXPECT_EQ(FindRow("after"), -1);
}

TEST_F(ScanRun, KeysTypedDuringProgressDoNotAnswerALaterQuestion) {
    Script("dots 5 300\nprint  Check another diskette (Y/N) ?\nwaitkey\nprint \\r\\ndone\\r\\n");
    int early = 0;
    bool late = false;
    onTick = [&] {
        bool prompt = FindRow("(Y/N) ?") >= 0;
        if (!prompt && early < 2 && Trimmed(3).size() > size_t(early)) {
            Key(KeyCodeOf('n'));  // typed while the dots come, one per dot
            ++early;
        }
        if (prompt && !late) {
            Key(KeyCodeOf('y'));
            late = true;
        }
    };
    Scan();
    EXPECT_EQ(early, 2);
    EXPECT_TRUE(late);
    EXPECT_GE(FindRow("key:79"), 0);
    EXPECT_EQ(FindRow("key:6e"), -1);
    EXPECT_GE(FindRow("done"), 0);
}

TEST_F(ScanRun, CtrlSDoesNotFreezeTheScanner) {
    Script("print ready\\r\\n\nwaitkey\nrepeat 10 more output\\r\\n\nprint the end\\r\\n");
    bool typed;
    TypeWhenShown("ready", GetCtrlCode('S'), typed);
    Scan();
    EXPECT_TRUE(typed);
    EXPECT_GE(FindRow("key:13"), 0);  // read as a key like any other
    EXPECT_GE(FindRow("the end"), 0);
    EXPECT_EQ(FindRow("Aborted."), -1);
}

TEST_F(ScanRun, ALongPromptLineOfColonsNeitherBlocksNorFloodsTheBell) {
    Script("print Check another diskette\nrepeat 40 :\nsleep 60000\n");
    bool typed = false;
    onTick = [&] {
        if (!typed && RowBytes(3).find("::") != std::string::npos) {
            Key(kbEsc);
            typed = true;
        }
    };
    Scan();
    EXPECT_GE(FindRow("Aborted."), 0);
    EXPECT_GE(Bells(), 1);
    EXPECT_LE(Bells(), 2);  // 40 colons: one bell, and at most one more 250 ms later
}

TEST_F(ScanRun, AFloodOfBellsRingsAtMostOneEvery250Ms) {
    Script("repeat 100000 \\x07\n");
    auto start = std::chrono::steady_clock::now();
    Scan();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(Bells(), 1);
    EXPECT_LE(Bells(), 2 + int(ms / 250));
}

TEST_F(ScanRun, NoDescendantOutlivesTheRun) {
    // A shell scanner whose background job has a process group of its own.
    std::ofstream(dir_ / "job.sh") << "#!/bin/sh\nset -m\nsleep 600 &\necho $! > bg\necho started\n";
    chmod((dir_ / "job.sh").c_str(), 0755);
    App->ScanJob.SetProgramPath("job.sh");
    Scan();
    EXPECT_GE(FindRow("started"), 0);
    pid_t bg = PidIn(dir_ / "bg");
    ASSERT_GT(bg, 0);
    EXPECT_TRUE(Gone(bg));

    App->ScanJob.SetProgramPath("VIROTRAP.EXE");
    Script(
        "grandchild 60000 setsid setsid\ngrandchild 60000 group group\n"
        "grandchild 60000 nohup nohup\nprint done\\r\\n");
    Scan();
    EXPECT_GE(FindRow("done"), 0);
    for (const char* name : {"setsid", "group", "nohup"}) {
        pid_t pid = PidIn(dir_ / name);
        ASSERT_GT(pid, 0) << name;
        EXPECT_TRUE(Gone(pid)) << name;
    }
}

// At a normal end the scanner's background child that traps SIGTERM (and
// ignores the hang-up the terminal's end sends it) is asked to end first and
// given its grace: its handler runs before anything forces it.
TEST_F(ScanRun, ABackgroundChildThatTrapsSigtermGetsItsGrace) {
    std::ofstream(dir_ / "bg.sh") << "#!/bin/sh\n"
                                     "sh -c 'trap \"\" HUP; trap \"echo graced > graced; exit 0\" TERM; echo $$ > bg; "
                                     "while :; do sleep 0.02; done' &\n"
                                     "while [ ! -s bg ]; do sleep 0.01; done\n"
                                     "echo started\n";
    chmod((dir_ / "bg.sh").c_str(), 0755);
    App->ScanJob.SetProgramPath("bg.sh");
    Scan();
    EXPECT_GE(FindRow("started"), 0);
    EXPECT_EQ(FindRow("Aborted."), -1);
    pid_t bg = PidIn(dir_ / "bg");
    ASSERT_GT(bg, 0);
    EXPECT_TRUE(Gone(bg));
    EXPECT_EQ(ReadFile(dir_ / "graced"), "graced\n") << "killed without its grace";
}

TEST_F(ScanRun, UpperCaseMKeepsTheBaseColour) {
    App->OptionsDialog->AdditionalOptions->SetText("/M");
    Script("print ab\\xB3cd\\r\\n");
    Scan();
    EXPECT_EQ(AttrOf("ab\xB3"
                     "cd",
                     2),
              0x1F);  // the box character in white: "/M" is not "/m"
    EXPECT_EQ(AttrOf("ab\xB3"
                     "cd",
                     3),
              0x1E);
}

TEST_F(ScanRun, TheClockStandsStillInAGraphicsMode) {
    Script("print text\\r\\n\nmode 19\nsleep 2300\nmode 3\n");
    std::set<std::string> shown;
    onTick = [&] {
        if (TScreen::Blanked) shown.insert(App->Clock->TimeText);
    };
    Scan();
    EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
