// The scanner run on a real pseudo-terminal, with the scripted fake scanner.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "platform/base/KeyCodes.h"
#include "platform/base/TimeSlice.h"
#include "platform/bios/TTextWindow.h"
#include "platform/bios/TickService.h"
#include "platform/bios/VideoService.h"
#include "platform/dos/Dos.h"
#include "platform/dos/CommandTail.h"
#include "platform/dos/ProgramExec.h"
#include "platform/input/TKeyboard.h"
#include "platform/screen/THeadlessBackend.h"
#include "platform/screen/TScreen.h"

namespace {
const std::string kScanner = FIXTURE_DIR "/fake_scanner";

// One call of the video handler as two register bytes. With Ah 0x0E, Al is a teletype character;
// Output() shows any other Ah as a mode set, with Al as the mode number.
struct TCallRecord {
    uint8_t Ah, Al;
};
std::vector<TCallRecord> calls;
uint8_t stopAt = 0;  // the teletype byte at which the handler stops the program (0: never)
int ticks = 0;
// The tick count at which CountTick injects its key. CountTick increments before it compares, so
// the first tick is 1 and 0 injects nothing.
int injectAtTick = 0;

// Stands in for the video service through SetVideoVector. The byte is logged before the program is
// stopped, so the stopping byte itself still shows up in Output().
void Record(uint8_t ah, uint8_t al) {
    calls.push_back({ah, al});
    if (ah == 0x0E && stopAt && al == stopAt) TerminateProgram();
}

// Injects a single 'q', since the count equals injectAtTick on one tick only.
void CountTick() {
    if (++ticks == injectAtTick) {
        TEvent key;
        key.What = evKeyDown;
        key.KeyDown.KeyCode = 'q';
        TKeyboard::Inject(key);
    }
}

// A file that can't be opened gives an empty string, so a test that needs the file must check for
// content. Binary mode keeps the NULs and CRs that the tests compare.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The explicit chmod gives the exact mode, which creating the file would not: the umask would cut
// it, and a file already there would keep its old one.
void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

// Whether a process is gone (or only a zombie waiting for its new parent).
bool Gone(pid_t pid) {
    // Killing and reaping happen asynchronously, so this polls 200 times at 10 ms, about two
    // seconds, before it reports the process as still alive.
    for (int i = 0; i < 200; ++i) {
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        // The command name in /proc stat stands in parentheses and may itself hold blanks or
        // parentheses. The state letter is therefore found from the last ')', two characters on.
        size_t paren = stat.rfind(')');
        if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z') return true;
        timespec t = {0, 10000000};
        nanosleep(&t, nullptr);
    }
    return false;
}

class ProgramExecTest : public ::testing::Test {
protected:
    void SetUp() override {
        TScreen::Init(std::make_unique<THeadlessBackend>(80, 25));
        TKeyboard::Init(-1);
        // Columns 1 to 80 and rows 2 to 24 make 23 rows of 80, the terminal size that the child
        // reports in the "state" test.
        TTextWindow::Window(1, 2, 80, 24);
        calls.clear();
        stopAt = 0;
        ticks = 0;
        injectAtTick = 0;
        SetVideoVector(Record);
        SetTickVector(nullptr);
        char tmpl[] = "/tmp/execXXXXXX";
        Dir = mkdtemp(tmpl);
        // The child inherits this variable and so finds its script. The path stays the same for
        // the whole test, and Run() rewrites the file behind it before each start.
        setenv("FAKE_SCANNER_SCRIPT", (Dir + "/script").c_str(), 1);
    }
    void TearDown() override {
        SetVideoVector(nullptr);
        SetTickVector(nullptr);
        unsetenv("FAKE_SCANNER_SCRIPT");
        std::string cmd = "rm -rf '" + Dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        TKeyboard::Done();
        TScreen::Done();
    }

    // Returns ExecProgram's result, which is 0 or a DOS load error and not the child's exit code.
    // The call log isn't cleared here, so a test with several runs clears it between them.
    int Run(const std::string& script, const std::string& tail = "", const std::string& program = kScanner) {
        WriteFile(Dir + "/script", script);
        return ExecProgram(program, tail);
    }

    // The teletype bytes, and each mode set as "<mode n>".
    static std::string Output() {
        std::string s;
        for (const TCallRecord& c : calls)
            s += c.Ah == 0x0E ? std::string(1, char(c.Al)) : "<mode " + std::to_string(c.Al) + ">";
        return s;
    }

    std::string Dir;
};

TEST_F(ProgramExecTest, OutputArrivesInOrderUpToTheExitWhateverTheExitCode) {
    // The script ends with exit code 3 and the result is still 0, because the program was loaded
    // and run.
    EXPECT_EQ(Run("print hello\\n\nprint world\nflood 1\nprint END\nexit 3\n"), 0);
    std::string out = Output();
    // The first 12 bytes are "hello", CR, NL and "world"; the flood's own text starts at once with
    // "C:", which makes 14.
    EXPECT_EQ(out.substr(0, 14),
              "hello\r\nworld"
              "C:");
    size_t lines = size_t(std::count(out.begin(), out.end(), '\n'));
    // The flood sends 1000000 bytes and gains one CR for each NL. One of the counted lines is the
    // NL after "hello", whose CR is already in the 12, hence lines - 1; the last 3 are "END".
    EXPECT_EQ(out.size(), 12 + 1000000 + lines - 1 + 3);  // each flood NL came as CR NL
    EXPECT_GT(lines, 30000u);
    EXPECT_EQ(out.substr(out.size() - 3), "END");
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

TEST_F(ProgramExecTest, OutputIsDecodedToCodePage866AndModeSets) {
    // Bytes that form valid UTF-8 are converted, and others pass as code page 866 unchanged.
    // Colour, title and character set sequences vanish. Of the last row only mode 3 is reported:
    // 300 doesn't fit in the Al byte, and "?25h" is no mode set.
    struct {
        const char* Print;
        std::string Expected;
    } cases[] = {
        {"\\xd0\\x9f\\xd1\\x80\\xd0\\xb8", "\x8f\xe0\xa8"},                                         // UTF-8 Cyrillic
        {"\\x8f\\xe0\\xae\\xa2\\xa5\\xe0\\xa5\\xad\\xae", "\x8f\xe0\xae\xa2\xa5\xe0\xa5\xad\xae"},  // code page 866
        {"a\\e[=19hb", "a<mode 19>b"},
        {"\\e[1;31mX\\e[0m\\e]0;title\\x07Y\\e(BZ", "XYZ"},
        {"\\e[=3h\\e[=300h\\e[?25h.", "<mode 3>."},
    };
    for (const auto& c : cases) {
        calls.clear();
        EXPECT_EQ(Run(std::string("print ") + c.Print + "\n"), 0);
        EXPECT_EQ(Output(), c.Expected) << c.Print;
    }
}

TEST_F(ProgramExecTest, LoadErrorsAreDosCodes) {
    mkdir((Dir + "/folder").c_str(), 0755);
    WriteFile(Dir + "/plain", "#!/bin/sh\necho hi\n", 0644);
    WriteFile(Dir + "/text", "echo hi\n", 0755);
    symlink((Dir + "/nowhere").c_str(), (Dir + "/broken").c_str());
    // The DOS codes: 2 file not found, 3 path not found, 5 access denied, 11 bad format, 15
    // invalid drive. "plain" lacks the execute bit, while "text" has it but no "#!" line, so it
    // fails later, as a format error. A dangling link counts as a missing file.
    struct {
        std::string Path;
        int Error;
    } cases[] = {
        {Dir + "/missing", 2}, {Dir + "/nodir/fake", 3}, {Dir + "/folder", 5},  {Dir + "/plain", 5},
        {Dir + "/text", 11},   {Dir + "/broken", 2},     {"D:" + kScanner, 15}, {"", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(ExecProgram(c.Path, "x"), c.Error) << c.Path;
    EXPECT_TRUE(calls.empty());
}

TEST_F(ProgramExecTest, DosNamesFindTheProgram) {
    mkdir((Dir + "/Sub").c_str(), 0755);
    ASSERT_EQ(symlink(kScanner.c_str(), (Dir + "/Sub/virotrap").c_str()), 0);
    std::string upper = "C:";
    // The whole path goes to upper case, including the random part from mkdtemp, so each folder on
    // the way must be matched without regard to case.
    for (char c : Dir) upper += c == '/' ? '\\' : char(toupper(c));
    EXPECT_EQ(Run("print ok\n", "", upper + "\\SUB\\VIROTRAP.EXE"), 0);
    EXPECT_EQ(Output(), "ok");

    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(Dir.c_str()), 0);
    calls.clear();
    // The result is kept in a variable and checked after the working folder, which belongs to the
    // whole process, is set back. The .bat name gives 2 and no output, so the log still holds just
    // "rel".
    int error = Run("print rel\n", "", "sub/Virotrap.com");
    EXPECT_EQ(Run("print x\n", "", "sub\\virotrap.bat"), 2);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Output(), "rel");
}

TEST_F(ProgramExecTest, ArgumentsReachTheChildLiterallyAndNothingElseRuns) {
    // Each shell construct in the tail would create this file if a shell ever saw it; its absence
    // at the end shows that none ran.
    std::string marker = Dir + "/ran";
    std::string tail = "A:\\ /c $(touch\t" + marker + ") ;touch " + marker + " |x `touch " + marker +
                       "` 'q' \"r s\" >" + marker + " &";
    EXPECT_EQ(Run("args " + Dir + "/args\n", tail), 0);
    std::string expected;
    // The child writes each argument followed by a NUL, so argument boundaries can be compared as
    // well as the text.
    for (const std::string& word : SplitCommandTail(tail)) expected += word + '\0';
    EXPECT_EQ(ReadFile(Dir + "/args"), expected);
    // c_str() ends at the first NUL, so this compares the first argument alone.
    EXPECT_EQ(std::string(ReadFile(Dir + "/args").c_str()), "A:\\");
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

TEST_F(ProgramExecTest, QuotedTargetsWithBlanksAreOneArgument) {
    EXPECT_EQ(Run("args " + Dir + "/args\n", "\"C:\\my folder\" /f \"say \\\"hi\\\"\""), 0);
    // The length is given because a plain literal would end at its first NUL: 12 + 1, 2 + 1 and 8
    // + 1 bytes make 25.
    EXPECT_EQ(ReadFile(Dir + "/args"), std::string("C:\\my folder\0/f\0say \"hi\"\0", 25));
}

TEST_F(ProgramExecTest, TheEnvironmentDescribesTheTextWindow) {
    // Stale values that the child must not inherit. The window set below is 72 columns by rows 2
    // to 21, so COLUMNS=72 and LINES=20 are expected instead.
    setenv("COLUMNS", "132", 1);
    setenv("LINES", "60", 1);
    setenv("TERMCAP", "xterm|xterm:co#132:li#60:", 1);
    TTextWindow::Window(1, 2, 72, 21);
    int error = Run("env " + Dir + "/env\n");
    unsetenv("COLUMNS");
    unsetenv("LINES");
    unsetenv("TERMCAP");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ReadFile(Dir + "/env"), "COLUMNS=72\nLINES=20\nTERMCAP unset\n");
}

// Names in code page 866 go to the host as UTF-8: the current folder as the
// platform offers it, a target typed in Cyrillic and a scanner in a Cyrillic
// folder; a folder with a character the code page lacks reaches the scanner
// by its own bytes.
TEST_F(ProgramExecTest, NamesReachTheHostAsUtf8) {
    const std::string papka = "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";  // папка
    const std::string cafe = "caf\xC3\xA9 \xD0\xBF";                       // café п
    for (const std::string& sub : {papka, cafe}) ASSERT_EQ(mkdir((Dir + "/" + sub).c_str(), 0755), 0);
    ASSERT_EQ(symlink(kScanner.c_str(), (Dir + "/" + papka + "/virotrap").c_str()), 0);
    std::string dosDir = "C:";
    for (char c : Dir) dosDir += c == '/' ? '\\' : c;
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));

    ASSERT_EQ(chdir((Dir + "/" + papka).c_str()), 0);
    std::string shownPapka = GetCurrentDirectory();
    ASSERT_EQ(chdir((Dir + "/" + cafe).c_str()), 0);
    std::string shownCafe = GetCurrentDirectory();
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(shownPapka, dosDir + "\\\xAF\xA0\xAF\xAA\xA0");
    // The é has no place in code page 866 and is shown as '?'. The tail below passes this shown
    // name on, and the child must still get the folder's real UTF-8 bytes.
    EXPECT_EQ(shownCafe, dosDir + "\\caf? \xAF");

    std::string tail = shownPapka + " \"" + shownCafe + "\" \x8F\xE0\xA8\xA2\xA5\xE2";  // Привет
    EXPECT_EQ(Run("args " + Dir + "/args\n", tail, shownPapka + "\\VIROTRAP.EXE"), 0);
    std::string expected = dosDir + "\\" + papka + '\0' + dosDir + "\\" + cafe + '\0' +
                           "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82" + '\0';
    EXPECT_EQ(ReadFile(Dir + "/args"), expected);
}

TEST_F(ProgramExecTest, AGrandchildHoldingTheTerminalDoesNotHoldTheRun) {
    // The grandchild would live for 60 seconds with the terminal open. The run has to end with the
    // child, and the grandchild has to be gone soon after.
    EXPECT_EQ(Run("grandchild 60000 " + Dir + "/gpid\nprint bye\n"), 0);
    EXPECT_EQ(Output(), "bye");
    pid_t grandchild = std::atoi(ReadFile(Dir + "/gpid").c_str());
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(Gone(grandchild));
}

TEST_F(ProgramExecTest, TerminateFromInsideTheHandlerEndsTheGroupAndTheOutput) {
    // The second pass puts ignore_term in the script, and the group must end all the same.
    for (const char* prelude : {"", "ignore_term\n"}) {
        calls.clear();
        stopAt = 'b';
        std::string script = std::string(prelude) + "pid " + Dir + "/pid\ngrandchild 60000 " + Dir +
                             "/gpid\nprint abc\nflood 20\nsleep 60000\n";
        EXPECT_EQ(Run(script), 0);
        EXPECT_TRUE(ProgramTerminated());
        // 'b' is logged and then stops the program; the 'c' already printed and the whole flood
        // are dropped.
        EXPECT_EQ(Output(), "ab") << prelude;
        std::istringstream ids(ReadFile(Dir + "/pid"));
        pid_t pid = 0, group = 0;
        ids >> pid >> group;
        ASSERT_GT(group, 0);
        // Equal ids mean that the child leads its own process group, which lets a signal to the
        // group reach the grandchild too.
        EXPECT_EQ(pid, group);
        EXPECT_TRUE(Gone(pid));
        EXPECT_TRUE(Gone(std::atoi(ReadFile(Dir + "/gpid").c_str())));
    }
    stopAt = 0;
    // A further run that isn't stopped must clear the flag left by the stopped one.
    Run("print z\n");
    EXPECT_FALSE(ProgramTerminated());
}

TEST_F(ProgramExecTest, UntakenKeysReachTheChildAtTheTicks) {
    TEvent enter;
    enter.What = evKeyDown;
    enter.KeyDown.KeyCode = kbEnter;
    // This key is queued before the program starts, so it answers the first waitkey; the 'q'
    // (0x71) from the third tick answers the second.
    TKeyboard::Inject(enter);
    SetTickVector(CountTick);
    injectAtTick = 3;  // the second key comes only if ticks keep coming while the child waits
    EXPECT_EQ(Run("waitkey\nwaitkey\n"), 0);
    EXPECT_EQ(Output(), "key:0a\r\nkey:71\r\n");  // CR is read as NL
    EXPECT_GE(ticks, 3);
}

TEST_F(ProgramExecTest, TheChildGetsItsTerminalModesAndACleanStart) {
    // A blocked signal, an ignored signal and an open pipe all pass through fork and exec by
    // default. The child's empty "blocked" and "ignored" lists and its descriptors 0 to 2 show
    // that they were reset.
    sigset_t usr1, old;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, &old);
    auto oldUsr2 = signal(SIGUSR2, SIG_IGN);
    int leak[2];
    ASSERT_EQ(pipe(leak), 0);  // without close-on-exec
    AskTimeSlice(true);        // the front end's, for its keys

    int error = Run("state " + Dir + "/state\nfds " + Dir + "/fds\n");
    AskTimeSlice(false);
    close(leak[0]);
    close(leak[1]);
    signal(SIGUSR2, oldUsr2);
    sigprocmask(SIG_SETMASK, &old, nullptr);

    EXPECT_EQ(error, 0);
    EXPECT_EQ(ReadFile(Dir + "/state"),
              "size 23 80\necho=0\nicanon=0\nisig=1\nicrnl=1\nopost=1\nonlcr=1\ntab3=1\nleader=1\nctty=1\n"
              "blocked\nignored\nterm dumb\nslice usual\n");
    EXPECT_EQ(ReadFile(Dir + "/fds"), "0\n1\n2\n");
}

TEST_F(ProgramExecTest, AChildThatClosesItsOutputIsWaitedFor) {
    // The pid file is written after the output is closed and 200 ms have passed, so its content
    // proves that the run waited for the exit and not just for the end of output.
    EXPECT_EQ(Run("print a\ncloseout\nsleep 200\npid " + Dir + "/pid\nprint lost\n"), 0);
    EXPECT_EQ(Output(), "a");
    EXPECT_NE(ReadFile(Dir + "/pid"), "");
}

TEST_F(ProgramExecTest, ThePlatformServiceShowsTheOutputOnTheScreen) {
    // Without the recording handler the bytes go to the platform's own video service, so the
    // result is read from the screen cells, whose low byte is the character.
    SetVideoVector(nullptr);
    TScreen::SetCursor(0, 3);
    EXPECT_EQ(Run("print hi\\x07\n"), 0);
    auto* backend = static_cast<THeadlessBackend*>(TScreen::Backend());
    EXPECT_EQ(backend->CellAt(0, 3) & 0xFF, 'h');
    EXPECT_EQ(backend->CellAt(1, 3) & 0xFF, 'i');
    EXPECT_EQ(backend->Bells, 1);
}
}  // namespace
