/*
 * Checks how DOS-style paths become host files, which files may run as programs, how the current
 * folder reads as a path on drive C, and how a command tail is cut into words and quoted back. The
 * path tests share a fixture that builds a scratch tree and moves the whole process into its Tools
 * folder, so relative names depend on that working directory until teardown restores it. Most
 * tests walk a table of cases, comparing both the numeric error and the resulting host path. The
 * command tail tests touch no files and need no fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include "platform/dos/Dos.h"
#include "platform/dos/CommandTail.h"
#include "platform/dos/ProgramFile.h"

namespace {
class ProgramPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
        char tmpl[] = "/tmp/pathXXXXXX";
        Dir = mkdtemp(tmpl);
        mkdir((Dir + "/Tools").c_str(), 0755);
        mkdir((Dir + "/Tools/bin").c_str(), 0755);
        // The literal is split after \x7f because the E of ELF is a hex digit and would otherwise
        // be read as part of the escape.
        File(Dir + "/Tools/bin/virotrap",
             "\x7f"
             "ELF....",
             0755);
        File(Dir + "/Tools/bin/Scan.Exe", "#!/bin/sh\n", 0755);
        // Executable, but with neither an ELF header nor a #! line, so the file check answers 11;
        // "plain" below is the reverse, an ELF start without execute permission, and gets 5.
        File(Dir + "/Tools/bin/README", "text\n", 0755);
        File(Dir + "/Tools/bin/plain",
             "\x7f"
             "ELF",
             0644);
        symlink("gone", (Dir + "/Tools/bin/dangling").c_str());
        // The old folder is saved before the move, since the tests use names relative to Tools.
        ASSERT_TRUE(getcwd(cwd_, sizeof cwd_));
        ASSERT_EQ(chdir((Dir + "/Tools").c_str()), 0);
    }
    void TearDown() override {
        // Leave the tree before deleting it, so the next test does not start in a removed folder.
        ASSERT_EQ(chdir(cwd_), 0);
        ASSERT_EQ(std::system(("rm -rf '" + Dir + "'").c_str()), 0);
    }
    static void File(const std::string& path, const std::string& text, mode_t mode) {
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the mode changes. The chmod sets the exact mode whatever the umask.
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), mode);
    }
    // Drive C stands for the host's root: "/tmp/x" becomes "C:\tmp\x".
    static std::string Dos(const std::string& host) {
        std::string s = "C:";
        for (char c : host) s += c == '/' ? '\\' : c;
        return s;
    }
    std::string Dir;
    char cwd_[4096];
};

// A missing last name gives 2, a missing or non-folder step on the way gives 3, and a drive other
// than C gives 15. The case with an embedded NUL passes its length, 12, so that the bytes after
// the NUL stay in the name.
TEST_F(ProgramPathTest, ResolvesByDosRules) {
    const std::string bin = Dir + "/Tools/bin/";
    struct {
        std::string Path;
        int Error;
        std::string Host;
    } cases[] = {
        {Dos(Dir) + "\\Tools\\bin\\virotrap", 0, bin + "virotrap"},
        {"c:" + Dir + "/TOOLS/BIN/VIROTRAP", 0, bin + "virotrap"},
        {Dir + "\\tools/Bin\\VIROTRAP.EXE", 0, bin + "virotrap"},
        {"bin\\virotrap.com", 0, bin + "virotrap"},
        {"C:bin\\Virotrap", 0, bin + "virotrap"},
        {"bin\\scan.exe", 0, bin + "Scan.Exe"},
        {"bin\\SCAN", 2, ""},  // the extension rule only drops a name's extension
        {"bin\\virotrap.bat", 2, ""},
        {"bin\\nothing.exe", 2, ""},
        {"bin\\dangling", 2, ""},
        {"nodir\\virotrap", 3, ""},
        {"bin\\virotrap\\x", 3, ""},
        {"A:\\virotrap", 15, ""},
        {"d:virotrap", 15, ""},
        {"", 2, ""},
        {std::string("bin\\vir\0trap", 12), 2, ""},
        {"bin\\", 0, bin.substr(0, bin.size() - 1)},  // a directory: the file check refuses it
    };
    for (const auto& c : cases) {
        // A fresh string each round, so a failed lookup must leave it empty to match.
        std::string host;
        EXPECT_EQ(ResolveProgramPath(c.Path, host), c.Error) << c.Path;
        EXPECT_EQ(host, c.Host) << c.Path;
    }
}

// A bare name that matches nothing here is also looked for beside the running
// executable (the front end's own folder); a name with a folder or drive is not.
TEST_F(ProgramPathTest, BareNameAlsoFoundBesideTheExecutable) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // readlink adds no terminating NUL, so the returned length bounds the string.
    std::string own(self, size_t(n));
    own.resize(own.rfind('/') + 1);
    // The process id keeps test runs going on at the same time from sharing a probe file.
    const std::string name = "vtprobe" + std::to_string(getpid());
    File(own + name,
         "\x7f"
         "ELF....",
         0755);
    std::string upper;
    for (char c : name) upper += char(std::toupper(static_cast<unsigned char>(c)));
    struct {
        std::string Path;
        int Error;
        std::string Host;
    } cases[] = {
        {upper + ".EXE", 0, own + name},
        {name, 0, own + name},
        {"bin\\" + name, 2, ""},
        {"C:" + name, 2, ""},
        {"virotrap", 2, ""},  // bin/virotrap is not in the current folder
    };
    for (const auto& c : cases) {
        std::string host;
        EXPECT_EQ(ResolveProgramPath(c.Path, host), c.Error) << c.Path;
        EXPECT_EQ(host, c.Host) << c.Path;
    }
    File(Dir + "/Tools/" + name, "#!/bin/sh\n", 0755);  // the current folder wins
    std::string host;
    EXPECT_EQ(ResolveProgramPath(upper + ".EXE", host), 0);
    EXPECT_EQ(host, Dir + "/Tools/" + name);
    // The probe lies outside the scratch tree, so teardown would not remove it.
    unlink((own + name).c_str());
}

// Names arrive as UTF-8; Cyrillic capitals and small letters match one another
// when no name matches exactly, as ASCII ones do.
TEST_F(ProgramPathTest, CyrillicNamesMatchRegardlessOfCase) {
    const std::string tools = Dir + "/Tools/";
    mkdir((tools + "Папка").c_str(), 0755);
    File(tools + "Папка/Сканер",
         "\x7f"
         "ELF....",
         0755);
    File(tools + "ёлка", "", 0644);
    File(tools + "Їжак", "", 0644);
    File(tools + "bin/ЖУК", "", 0644);
    File(tools + "дом", "", 0644);
    // With both spellings present, "Дом" matches neither exactly. ДОМ starts with D0 94 and дом
    // with D0 B4, so ДОМ comes first in byte order.
    File(tools + "ДОМ", "", 0644);
    struct {
        std::string Path;
        int Error;
        std::string Host;
    } cases[] = {
        {"ПАПКА\\сканер", 0, tools + "Папка/Сканер"},
        {"C:" + Dir + "/tools/папка/СКАНЕР", 0, tools + "Папка/Сканер"},
        {"ЁЛКА", 0, tools + "ёлка"},
        {"їЖАК", 0, tools + "Їжак"},
        {"BIN\\жук", 0, tools + "bin/ЖУК"},
        {"дом", 0, tools + "дом"},  // an exact match first
        {"Дом", 0, tools + "ДОМ"},  // else the first in byte order
        {"ЕЛКА", 2, ""},            // Е is not Ё
        {"папкa\\сканер", 3, ""},   // a Latin a is no Cyrillic а
        {"\xD0", 2, ""},
        {"дом\xD0", 2, ""},
    };
    for (const auto& c : cases) {
        std::string host;
        EXPECT_EQ(ResolveDosPath(c.Path, TDosPathKind::Target, host), c.Error) << c.Path;
        EXPECT_EQ(host, c.Host) << c.Path;
    }
}

TEST_F(ProgramPathTest, ChecksWhatTheFileIs) {
    const std::string bin = Dir + "/Tools/bin/";
    struct {
        std::string Host;
        int Error;
    } cases[] = {
        {bin + "virotrap", 0}, {bin + "Scan.Exe", 0}, {bin + "README", 11}, {bin + "plain", 5}, {bin, 5},
        {bin + "dangling", 2}, {bin + "none", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckProgramFile(c.Host), c.Error) << c.Host;
}

TEST_F(ProgramPathTest, CurrentDirectoryReadsAsDriveC) {
    EXPECT_EQ(GetCurrentDirectory(), Dos(Dir) + "\\Tools");
    // The root keeps its backslash, while other folders end without one. Teardown undoes this move
    // too.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\");
}

// Only double quotes group words. Backslashes are plain unless a quote follows: then each pair
// yields one, and an odd one left makes the quote literal, so a\\\"b reads as a\"b. A carriage
// return ends the tail even inside quotes, whereas a NUL merely separates words.
TEST(CommandTail, SplitsAsTheDosCRuntime) {
    struct {
        std::string Tail;
        std::vector<std::string> Words;
    } cases[] = {
        {"C: /a /b", {"C:", "/a", "/b"}},
        {"  \t x\t\ty  ", {"x", "y"}},
        {"'a b' $(d) `e` ;f|g>h", {"'a", "b'", "$(d)", "`e`", ";f|g>h"}},
        {"\"C:\\my folder\" /f", {"C:\\my folder", "/f"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"\" x", {"", "x"}},
        {"\"open ended", {"open ended"}},
        {"C:\\a\\b \\\\srv", {"C:\\a\\b", "\\\\srv"}},
        {"a\\\"b", {"a\"b"}},
        {"\"a\\\" b\"", {"a\" b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"\"a\rb\" c", {"a"}},
        {"a\rb c", {"a"}},
        {std::string("a\0b", 3), {"a", "b"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandTail(c.Tail), c.Words) << c.Tail;
}

TEST(CommandTail, QuotedWordSplitsBackIntoItself) {
    struct {
        std::string Word, Tail;
    } cases[] = {
        {"C:\\tmp\\x", "C:\\tmp\\x"},     {"C:\\my folder", "\"C:\\my folder\""},
        {"C:\\tab\tx", "\"C:\\tab\tx\""}, {"C:\\a\"b", "\"C:\\a\\\"b\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},     {"my \"q\" dir", "\"my \\\"q\\\" dir\""},
        {"end\\ x\\", "\"end\\ x\\\\\""}, {"", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteCommandWord(c.Word), c.Tail) << c.Word;
        EXPECT_EQ(SplitCommandTail(QuoteCommandWord(c.Word) + " /f"), (std::vector<std::string>{c.Word, "/f"}))
            << c.Word;
    }
}
}  // namespace
