// virotrap's settings file: its lines as a table, where it is looked for, and
// the real virotrap choosing its engine from the file and the command line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "support/ClamdTestDaemon.h"
#include "virotrap/TExclusions.h"
#include "virotrap/ScanSettings.h"
#include "virotrap/TVirotrapConfig.h"

using namespace clamdtest;

namespace {

// Follows virotrap's settings from text to effect: lines are parsed into a TVirotrapConfig, merged
// with the command line's arguments, looked for in the user's and the system's place, and at last
// used by the real program. The parsing and merging tests work in memory, and the path they hand
// over serves to name the file in errors. The tests of the program start a test daemon, write a
// settings file, run virotrap in a child process with a chosen environment, and judge it by its
// exit code and output.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(VirotrapConfig, LinesAreReadAsClamdConfReadsThem) {
    // The 4 in rows without MaxSessions is the default. Line numbers in errors count blank lines
    // too: two empty lines before a bare Daemon give 3. A Daemon value with a comma stays one
    // entry here, as it is not split into addresses at this stage.
    struct {
        const char* what;
        const char* text;
        std::vector<std::string> daemons, databases;
        unsigned sessions;
        const char* error;  // after "PATH:"; nullptr when the file is good
    } cases[] = {
        {"empty", "", {}, {}, 4, nullptr},
        {"every key",
         "# A site's scanning servers\n\n   # indented comment\nDaemon /run/clamd/a.ctl\n"
         "Daemon scan1.example.org:3310,[::1]:3310\nDatabase /srv/sigs/site.hdb\nDatabase /srv/sigs/extra\n"
         "MaxSessions 2\n",
         {"/run/clamd/a.ctl", "scan1.example.org:3310,[::1]:3310"},
         {"/srv/sigs/site.hdb", "/srv/sigs/extra"},
         2,
         nullptr},
        {"tabs, blanks and CRLF", "Daemon\t /x.sock  \r\nMaxSessions\t64\r\n", {"/x.sock"}, {}, 64, nullptr},
        {"unknown keyword", "Daemon /x.sock\nScanArchive yes\n", {}, {}, 4, "2: unknown keyword ScanArchive"},
        {"keywords keep their case", "daemon /x.sock\n", {}, {}, 4, "1: unknown keyword daemon"},
        {"no value", "\n\nDaemon   \n", {}, {}, 4, "3: Daemon needs a value"},
        {"bad address", "Daemon nonsense\n", {}, {}, 4, "1: not a socket path or HOST:PORT: nonsense"},
        {"no sessions", "MaxSessions 0\n", {}, {}, 4, "1: MaxSessions needs a whole number from 1 to 64"},
        {"too many sessions", "MaxSessions 65\n", {}, {}, 4, "1: MaxSessions needs a whole number from 1 to 64"},
        {"not a number", "MaxSessions 4x\n", {}, {}, 4, "1: MaxSessions needs a whole number from 1 to 64"},
        {"once only", "MaxSessions 2\nMaxSessions 3\n", {}, {}, 4, "2: MaxSessions is given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new config for each row, so that the lists expected to be empty cannot hold what an
        // earlier row put there.
        TVirotrapConfig config;
        std::string error;
        bool ok = ParseVirotrapConfig(c.text, "/etc/v.conf", config, error, ReportTexts(false));
        // Stops the test at a wrong verdict, since the checks below need to know which of error
        // and config has meaning.
        ASSERT_EQ(ok, c.error == nullptr) << error;
        if (!ok) {
            EXPECT_EQ(error, std::string("/etc/v.conf:") + c.error);
            continue;
        }
        EXPECT_EQ(config.Daemons, c.daemons);
        EXPECT_EQ(config.Databases, c.databases);
        EXPECT_EQ(config.MaxSessions, c.sessions);
        EXPECT_EQ(config.Path, "/etc/v.conf");
    }
    TVirotrapConfig config;
    std::string error;
    // ReportTexts(true) gives the Russian texts; the path and the line number before them keep
    // their form.
    EXPECT_FALSE(ParseVirotrapConfig("Bogus 1\n", "/f", config, error, ReportTexts(true)));
    EXPECT_EQ(error, "/f:1: неизвестное ключевое слово Bogus");
}

TEST(VirotrapConfig, TheCommandLinesListsReplaceTheFiles) {
    TVirotrapConfig file;
    file.Daemons = {"/site.sock"};
    file.Databases = {"/site.hdb"};
    file.MaxSessions = 2;
    // The two lists are replaced as a pair: a daemon on the command line drops the file's
    // databases as well, and a database drops its daemons. So the second row wants no database at
    // all, though the file names one. The file's lists count when both of the command line's are
    // empty.
    struct {
        std::vector<std::string> daemons, databases, wantDaemons, wantDatabases;
    } cases[] = {
        {{}, {}, {"/site.sock"}, {"/site.hdb"}},
        {{"/mine.sock"}, {}, {"/mine.sock"}, {}},
        {{}, {"/mine.hdb"}, {}, {"/mine.hdb"}},
        {{"/mine.sock"}, {"/mine.hdb"}, {"/mine.sock"}, {"/mine.hdb"}},
    };
    for (const auto& c : cases) {
        TArguments args;
        args.Daemons = c.daemons;
        args.Databases = c.databases;
        TVirotrapConfig settings = ScanSettings(args, file);
        EXPECT_EQ(settings.Daemons, c.wantDaemons);
        EXPECT_EQ(settings.Databases, c.wantDatabases);
        // The file's 2 differs from the default of 4, so a value lost in the merge would show.
        EXPECT_EQ(settings.MaxSessions, 2u);
    }
}

TEST(VirotrapConfig, ExclusionAndLimitLines) {
    // For the limits nullopt means that the file has no such line, while 0 is a value that was
    // given. The suffixes count in powers of 1024 and may be small letters: 25M is 25 << 20, or
    // 26214400 bytes, and 64k is 65536. Blanks at the end of a pattern go, those inside it stay.
    struct {
        const char* what;
        const char* text;
        std::vector<std::string> exclude, excludeDir;
        std::optional<uint64_t> fileSize, scanSize;
        // Two rows append what TExclusions::Check returns for the same pattern, so the test does
        // not depend on the wording of the regular expression error.
        std::string error;  // after "PATH:"; empty when the file is good
    } cases[] = {
        {"none", "", {}, {}, std::nullopt, std::nullopt, ""},
        {"every key",
         "Exclude \\.iso$\nExcludeDir ^/proc/\nExclude /cache/ \nExcludeDir\t/[.]git$\nMaxFileSize 25M\n"
         "MaxScanSize 1g\n",
         {"\\.iso$", "/cache/"},
         {"^/proc/", "/[.]git$"},
         25ull << 20,
         1ull << 30,
         ""},
        {"no limit", "MaxFileSize 0\nMaxScanSize 0\n", {}, {}, 0, 0, ""},
        {"bytes and kilobytes", "MaxFileSize 1000\nMaxScanSize 64k\n", {}, {}, 1000, 64 << 10, ""},
        {"a blank inside a pattern stays", "Exclude a b\n", {"a b"}, {}, std::nullopt, std::nullopt, ""},
        {"a bad pattern",
         "Exclude ok\nExclude (\n",
         {},
         {},
         std::nullopt,
         std::nullopt,
         "2: Exclude ( is not a regular expression: " + TExclusions::Check("(")},
        {"a bad folder pattern",
         "ExcludeDir [z-a]\n",
         {},
         {},
         std::nullopt,
         std::nullopt,
         "1: ExcludeDir [z-a] is not a regular expression: " + TExclusions::Check("[z-a]")},
        {"no pattern", "Exclude\n", {}, {}, std::nullopt, std::nullopt, "1: Exclude needs a value"},
        {"a bad size",
         "MaxFileSize 1.5M\n",
         {},
         {},
         std::nullopt,
         std::nullopt,
         "1: MaxFileSize needs a size: a whole number of bytes, or of kilobytes, megabytes or gigabytes with K, M or G "
         "after it"},
        {"a size in terabytes",
         "MaxScanSize 1T\n",
         {},
         {},
         std::nullopt,
         std::nullopt,
         "1: MaxScanSize needs a size: a whole number of bytes, or of kilobytes, megabytes or gigabytes with K, M or G "
         "after it"},
        {"a limit once only",
         "MaxScanSize 1M\nMaxScanSize 2M\n",
         {},
         {},
         std::nullopt,
         std::nullopt,
         "2: MaxScanSize is given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TVirotrapConfig config;
        std::string error;
        bool ok = ParseVirotrapConfig(c.text, "/etc/v.conf", config, error, ReportTexts(false));
        ASSERT_EQ(ok, c.error.empty()) << error;
        if (!ok) {
            EXPECT_EQ(error, "/etc/v.conf:" + c.error);
            continue;
        }
        EXPECT_EQ(config.Exclude, c.exclude);
        EXPECT_EQ(config.ExcludeDir, c.excludeDir);
        EXPECT_EQ(config.MaxFileSize, c.fileSize);
        EXPECT_EQ(config.MaxScanSize, c.scanSize);
    }
    TVirotrapConfig config;
    std::string error;
    // In Russian the keyword stands inside the sentence, so the whole text is compared and not
    // just its beginning.
    EXPECT_FALSE(ParseVirotrapConfig("MaxFileSize x\n", "/f", config, error, ReportTexts(true)));
    EXPECT_EQ(
        error,
        "/f:1: для MaxFileSize нужен размер: целое число байт или килобайт, мегабайт, гигабайт с буквой K, M или G "
        "после него");
}

// The command line's exclusions add to the file's; its limits replace the file's.
TEST(VirotrapConfig, TheCommandLineAddsExclusionsAndReplacesLimits) {
    // Both limits are set, and to different sizes, so that one taken for the other would show
    // below.
    TVirotrapConfig file;
    file.Exclude = {"\\.iso$"};
    file.ExcludeDir = {"^/proc/"};
    file.MaxFileSize = 10 << 20;
    file.MaxScanSize = 20 << 20;
    TArguments none;
    // With nothing on the command line the file's settings come through as they are.
    TVirotrapConfig settings = ScanSettings(none, file);
    EXPECT_EQ(settings.Exclude, file.Exclude);
    EXPECT_EQ(settings.ExcludeDir, file.ExcludeDir);
    EXPECT_EQ(settings.MaxFileSize, file.MaxFileSize);
    EXPECT_EQ(settings.MaxScanSize, file.MaxScanSize);
    TArguments args;
    args.Exclude = {"/cache/"};
    args.ExcludeDir = {"/[.]git$", "^/sys/"};
    // 0 is a limit that was given, and must replace the file's 10 << 20; a merge that tested for a
    // nonzero number would lose it. MaxScanSize is left unset here and so keeps the file's value.
    args.MaxFileSize = 0;
    settings = ScanSettings(args, file);
    // The order is part of the result: the file's patterns first, then the command line's.
    EXPECT_EQ(settings.Exclude, (std::vector<std::string>{"\\.iso$", "/cache/"}));
    EXPECT_EQ(settings.ExcludeDir, (std::vector<std::string>{"^/proc/", "/[.]git$", "^/sys/"}));
    EXPECT_EQ(settings.MaxFileSize, std::optional<uint64_t>(0));
    EXPECT_EQ(settings.MaxScanSize, file.MaxScanSize);
    // Naming the engine on the command line leaves the exclusions and limits be.
    args.Databases = {"/mine.hdb"};
    // args still holds its /cache/ pattern, so a size of 2 means one from each side. Had the
    // engine's rule for lists been applied to patterns, the file's one would be gone.
    settings = ScanSettings(args, file);
    EXPECT_EQ(settings.Exclude.size(), 2u);
    EXPECT_EQ(settings.MaxScanSize, file.MaxScanSize);
}

// Gives each test a new folder, removed after it, for settings files whose presence, mode and
// owner the test changes.
class VirotrapConfigFiles : public ::testing::Test {
protected:
    void SetUp() override { dir_ = MakeTempDir("vtconf"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(VirotrapConfigFiles, TheUsersFileElseTheSystems) {
    std::string user = dir_ + "/user.conf", system = dir_ + "/system.conf";
    WriteFile(system, "Daemon /system.sock\n");
    // One config serves all the calls, so ReadVirotrapConfig must also clear what an earlier call
    // left: once the system's file has been read, the user's empty one has to give no daemons.
    TVirotrapConfig config;
    std::string error;
    const TReportTexts& t = ReportTexts(false);
    // Neither: the defaults.
    ASSERT_TRUE(ReadVirotrapConfig(config, error, t, dir_ + "/none.conf", dir_ + "/none2.conf")) << error;
    // Having no file is not an error: the call succeeds, and the empty Path tells that nothing was
    // read.
    EXPECT_TRUE(config.Path.empty());
    EXPECT_TRUE(config.Daemons.empty());
    // Only the system's.
    ASSERT_TRUE(ReadVirotrapConfig(config, error, t, user, system)) << error;
    EXPECT_EQ(config.Path, system);
    EXPECT_EQ(config.Daemons, std::vector<std::string>{"/system.sock"});
    // The user's, even empty, stands for the system's whole.
    WriteFile(user, "");
    ASSERT_TRUE(ReadVirotrapConfig(config, error, t, user, system)) << error;
    EXPECT_EQ(config.Path, user);
    EXPECT_TRUE(config.Daemons.empty());
    // A file another user may change is not read: it could steer a scan run as root.
    chmod(user.c_str(), 0666);
    // The refusal is an error and not a reason to fall back: the system's file is there and
    // readable, yet the call fails.
    EXPECT_FALSE(ReadVirotrapConfig(config, error, t, user, system));
    EXPECT_EQ(error, user + " can be changed by another user: not read");
    // Back to a mode that others cannot write with, so that the next refusal can come from the
    // owner alone.
    chmod(user.c_str(), 0644);
    // Giving a file to another user takes root's rights, so the check of the owner is left out for
    // an ordinary user.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(user.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(ReadVirotrapConfig(config, error, t, user, system));
        EXPECT_EQ(error, user + " can be changed by another user: not read");
    }
    // Something that is not a file.
    std::filesystem::remove(user);
    std::filesystem::create_directory(user);
    EXPECT_FALSE(ReadVirotrapConfig(config, error, t, user, system));
    // The text is that of EINVAL; a plain read of a directory would end in EISDIR, with another
    // message.
    EXPECT_EQ(error, "cannot read " + user + ": Invalid argument");
}

// Sets the variables for one scope and puts them back after it.
class TEnvironment {
public:
    // nullopt unsets the variable, which is not the same as setting it to an empty string.
    void Set(const char* name, std::optional<std::string> value) {
        // The first Set of a name alone saves the old value. A second one in the same scope would
        // otherwise save the test's own value, and that would be put back at the end.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // Copied into a string at once, as the setenv or unsetenv below may invalidate the
            // pointer from getenv.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~TEnvironment() {
        // Every name here is already in saved_, so Set adds nothing to the map while the loop
        // walks over it.
        for (auto& [name, value] : saved_) Set(name.c_str(), value);
    }

private:
    // The values from before the first Set; nullopt records a variable that was unset and has to
    // be unset again.
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(VirotrapConfig, TheUsersFileIsUnderXdgConfigHomeWhenItIsAbsolute) {
    // A relative or an empty XDG_CONFIG_HOME counts as unset, and the path then falls back to
    // .config under HOME.
    struct {
        std::optional<std::string> xdg, home;
        std::string path;
    } cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/virotrap/virotrap.conf"},
        {std::nullopt, "/home/u", "/home/u/.config/virotrap/virotrap.conf"},
        {"relative/cfg", "/home/u", "/home/u/.config/virotrap/virotrap.conf"},
        {"", "/home/u", "/home/u/.config/virotrap/virotrap.conf"},
    };
    for (const auto& c : cases) {
        // Made inside the loop, so the caller's variables are back before the next row sets its
        // own.
        TEnvironment env;
        env.Set("XDG_CONFIG_HOME", c.xdg);
        env.Set("HOME", c.home);
        EXPECT_EQ(UserVirotrapConfigPath(), c.path) << c.xdg.value_or("(unset)");
    }
}

// The real virotrap, its settings as a user at a terminal has them.
class VirotrapSettingsTest : public scannertest::TScannerTest {
protected:
    // The base goes first, as the paths below start from its Tree and Dir. One infected and one
    // clean file give a scan something to find and something to pass. The folders for both places
    // of a settings file are made here, so a test can write to either.
    void SetUp() override {
        TScannerTest::SetUp();
        WriteFile(Tree + "/eicar.com", Eicar());
        WriteFile(Tree + "/clean.txt", "clean\n");
        home_ = Dir + "/home";
        std::filesystem::create_directories(home_ + "/.config/virotrap");
        std::filesystem::create_directories(Dir + "/xdg/virotrap");
    }

    // virotrap with the environment given (nullopt: unset) and nothing else of
    // the caller's: its own HOME, data and temporary folders.
    scannertest::TRun Virotrap(std::vector<std::string> args,
                               const std::map<std::string, std::optional<std::string>>& env) {
        // Both output streams go into this one file, so a test finds the report and the error
        // messages in the same text.
        std::string out = Dir + "/stdout";
        pid_t pid = fork();
        if (pid == 0) {
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(o, 1);
            dup2(o, 2);
            // These three come before env is applied, so env has the last word if it names one of
            // them.
            setenv("HOME", home_.c_str(), 1);
            setenv("XDG_DATA_HOME", Data.c_str(), 1);
            setenv("TMPDIR", Dir.c_str(), 1);
            for (const auto& [name, value] : env)
                if (value)
                    setenv(name.c_str(), value->c_str(), 1);
                else
                    unsetenv(name.c_str());
            std::vector<char*> argv{const_cast<char*>(VIROTRAP_PATH)};
            // args was taken by value, so data() gives the writable pointers execv asks for, and
            // the strings live until the call.
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(VIROTRAP_PATH, argv.data());
            // Reached when execv fails. _exit skips the exit handlers and the buffered output that
            // the child has copied from the test program, which would otherwise run or appear
            // twice. No test here expects 127, so a program that cannot be started fails the check
            // of its exit code.
            _exit(127);
        }
        int status = 0;
        // The output is read after the child has ended, when the file is complete.
        waitpid(pid, &status, 0);
        scannertest::TRun run;
        run.Output = scannertest::ReadFile(out);
        // A child ended by a signal gives -1, which no exit code can equal, so a crash is not
        // taken for a result.
        run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // HOME for the program, where it looks for its settings when XDG_CONFIG_HOME is of no use.
    std::string home_;
};

TEST_F(VirotrapSettingsTest, TheFileAndTheCommandLineChooseTheEngine) {
    // Started once and used by all the rows.
    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start()) << daemon.Log();
    std::string sock = daemon.SocketPath(), xdg = Dir + "/xdg", xdgFile = xdg + "/virotrap/virotrap.conf";
    std::string homeFile = home_ + "/.config/virotrap/virotrap.conf";
    // The version is part of the text, so a daemon of another release would not match.
    const std::string daemonBanner = "clamd ClamAV 1.4.6 at " + sock;
    // Exit code 1 goes with a scan that found the virus, 2 with a settings file that stopped the
    // run before any report. The gone.sock and gone.hdb paths are not created: their absence from
    // the output shows that the file's entries were dropped and not tried. A bad second line stops
    // the run even though the first is good, and /l makes that error Russian, so the arguments are
    // read before it is reported.
    struct {
        const char* what;
        std::string file;  // the text of the file found there
        std::string where;
        std::map<std::string, std::optional<std::string>> env;
        std::vector<std::string> args;
        int exit;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"the file alone",
         "Daemon " + sock + "\n",
         xdgFile,
         {{"XDG_CONFIG_HOME", xdg}},
         {},
         1,
         {daemonBanner},
         {"libclamav"}},
        {"the command line alone",
         "",
         xdgFile,
         {{"XDG_CONFIG_HOME", xdg}},
         {"/d:" + Database},
         1,
         {"libclamav"},
         {"clamd"}},
        {"/d: replaces the file's daemons and databases",
         "Daemon " + Dir + "/gone.sock\nDatabase " + Dir + "/gone.hdb\n",
         xdgFile,
         {{"XDG_CONFIG_HOME", xdg}},
         {"/d:" + Database},
         1,
         {"libclamav"},
         {"clamd", "gone"}},
        {"/c: replaces them too",
         "Database " + Dir + "/gone.hdb\n",
         xdgFile,
         {{"XDG_CONFIG_HOME", xdg}},
         {"/c:" + sock},
         1,
         {daemonBanner},
         {"libclamav", "gone"}},
        {"daemons and databases from the file",
         "Daemon " + sock + "\nDatabase " + Database + "\n",
         xdgFile,
         {{"XDG_CONFIG_HOME", xdg}},
         {},
         1,
         {daemonBanner + "; libclamav"},
         {}},
        {"XDG_CONFIG_HOME unset",
         "Daemon " + sock + "\n",
         homeFile,
         {{"XDG_CONFIG_HOME", std::nullopt}},
         {},
         1,
         {daemonBanner},
         {}},
        {"XDG_CONFIG_HOME relative",
         "Daemon " + sock + "\n",
         homeFile,
         {{"XDG_CONFIG_HOME", "xdg"}},
         {},
         1,
         {daemonBanner},
         {}},
        {"a bad line",
         "Daemon " + sock + "\nScanArchive yes\n",
         xdgFile,
         {{"XDG_CONFIG_HOME", xdg}},
         {},
         2,
         {"virotrap: " + xdgFile + ":2: unknown keyword ScanArchive\n"},
         {"Files checked", "Version"}},
        {"a bad line, in Russian",
         "Daemon " + sock + "\nScanArchive yes\n",
         xdgFile,
         {{"XDG_CONFIG_HOME", xdg}},
         {"/l"},
         2,
         {"virotrap: " + xdgFile + ":2: неизвестное ключевое слово ScanArchive\n"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both places are cleared first. A file left by an earlier row could be found in place of
        // this row's, or beside it, and hide a wrong choice.
        std::filesystem::remove(xdgFile);
        std::filesystem::remove(homeFile);
        WriteFile(c.where, c.file);
        std::vector<std::string> args = {Tree, "/g"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        scannertest::TRun run = Virotrap(args, c.env);
        EXPECT_EQ(run.Exit, c.exit) << run.Output;
        // The whole output goes with a failure, as the missing text alone would not tell what the
        // program chose instead.
        for (const auto& text : c.present) EXPECT_TRUE(Has(run.Output, text)) << text << "\n" << run.Output;
        for (const auto& text : c.absent) EXPECT_FALSE(Has(run.Output, text)) << text << "\n" << run.Output;
    }
}

// Through a daemon the exclusions decide what is sent, and the size limits
// are the daemon's own: a line says so, and a file over the limits given here
// is checked whole all the same.
TEST_F(VirotrapSettingsTest, ExclusionsApplyToWhatIsSentAndDaemonsKeepTheirLimits) {
    TTestDaemon daemon;
    ASSERT_TRUE(daemon.Start()) << daemon.Log();
    std::filesystem::create_directories(Tree + "/skip");
    // A second infected file, in the folder to be excluded: it would be reported and counted if
    // the pattern had no effect.
    WriteFile(Tree + "/skip/eicar.com", Eicar());
    // The test string comes after 200 << 10 bytes of filling, which is 204800 and twice the 100K
    // limit given below. It can be found only if the file goes to the daemon whole.
    WriteFile(Tree + "/big.com", std::string(200 << 10, 'x') + Eicar());
    const std::string conf = Dir + "/xdg/virotrap/virotrap.conf";
    // ClamAV adds .UNOFFICIAL to the names from databases that are not its own signed ones.
    const std::string found = "Virus (Test.Eicar.UNOFFICIAL) " + Tree;
    const std::string notice =
        "The daemons scan with their own size limits (MaxFileSize and MaxScanSize of their clamd.conf), not with "
        "those given here.";
    // The rows take the two ways a limit can be given, and one limit each: MaxFileSize from the
    // command line, MaxScanSize from the file. Either has to bring out the notice.
    struct {
        const char* what;
        std::string file;
        std::vector<std::string> args;
    } cases[] = {
        {"the command line", "", {"--exclude-dir=/skip$", "--max-filesize=100K"}},
        {"the settings file", "ExcludeDir /skip$\nMaxScanSize 100K\nDaemon " + daemon.SocketPath() + "\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(conf, c.file);
        std::vector<std::string> args = {Tree, "/g"};
        // The row with an empty settings file has no Daemon line, so its daemon is named on the
        // command line.
        if (c.file.empty()) args.push_back("/c:" + daemon.SocketPath());
        args.insert(args.end(), c.args.begin(), c.args.end());
        scannertest::TRun run = Virotrap(args, {{"XDG_CONFIG_HOME", Dir + "/xdg"}});
        EXPECT_EQ(run.Exit, 1) << run.Output;
        // After the banner and the engine's line, which it speaks of.
        std::vector<std::string> lines = run.Lines();
        auto at = std::find(lines.begin(), lines.end(), notice);
        ASSERT_NE(at, lines.end()) << run.Output;
        // Checked before at[-1] is read below, which needs a line in front of the notice. Two are
        // wanted: the version line and the engine's.
        ASSERT_GE(at - lines.begin(), 2) << run.Output;
        EXPECT_EQ(lines[0].rfind("Virotrap for Linux Version ", 0), 0u) << run.Output;
        EXPECT_EQ(at[-1].rfind("clamd ", 0), 0u) << run.Output;
        EXPECT_TRUE(run.Has(found + "/eicar.com - left in place")) << run.Output;
        EXPECT_TRUE(run.Has(found + "/big.com - left in place")) << run.Output;
        // Neither the excluded folder nor the virus in it may be mentioned.
        EXPECT_FALSE(Has(run.Output, "/skip")) << run.Output;
        // clean.txt, eicar.com and big.com; the excluded file is not counted.
        EXPECT_TRUE(run.Has("Files checked:            3")) << run.Output;
    }
    // Without limits given, no such line.
    WriteFile(conf, "");
    // Nothing excludes the skip folder in this run either, but the exit code stays 1 and the
    // missing notice is what counts.
    scannertest::TRun run = Virotrap({Tree, "/g", "/c:" + daemon.SocketPath()}, {{"XDG_CONFIG_HOME", Dir + "/xdg"}});
    EXPECT_EQ(run.Exit, 1) << run.Output;
    EXPECT_FALSE(Has(run.Output, notice)) << run.Output;
}

}  // namespace
