// The real virotrap on trees built here: the report's lines and the exit code.
#include <clamav.h>
#include <algorithm>
#include "ScannerFixture.h"
#include "virotrap/Targets.h"

namespace {
using namespace scannertest;

// Builds a tree with a known answer: seven files that hold the test signature (four .com files, a
// text and two zips), two clean ones, and a pipe and a link that must not count. The tests run the
// program on it, or first change it to suit their case, and compare whole lines of the output. The
// numbers they expect follow from SetUp, so a file added there changes the counts in the tests.
class ReportTest : public TScannerTest {
protected:
    void SetUp() override {
        // The base fixture goes first, as all that follows is built inside its Tree.
        TScannerTest::SetUp();
        mkdir((Tree + "/sub").c_str(), 0755);
        WriteFile(Tree + "/eicar.com", Eicar());
        WriteFile(Tree + "/sub/with blank.com", Eicar());
        WriteFile(Tree + "/sub/вирус.com", Eicar());
        // The byte 0xff occurs in no UTF-8 text, so the report must show it as \xff, while the
        // Cyrillic name above is valid and is shown as it is.
        WriteFile(Tree + "/sub/bad\xff.com", Eicar());
        WriteFile(Tree + "/plain.txt", "nothing here\n");
        WriteFile(Tree + "/note.txt", "a text that quotes the test file: " + Eicar() + "\n");
        // The literal is in two pieces because E is a hex digit: in one piece, \x7fE would be read
        // as a single, larger number. The ELF mark gets this file checked even without /g, though
        // its name has no extension.
        WriteFile(Tree + "/prog",
                  "\x7f"
                  "ELF and nothing else");
        // Opening a pipe to read waits for a writer, and none ever comes: a walk that took it for
        // a file could hang.
        mkfifo((Tree + "/fifo").c_str(), 0644);
        // Leads back to the top of the tree. Were it followed, the same files would be found again
        // and the counts below would be too high.
        symlink(Tree.c_str(), (Tree + "/sub/loop").c_str());
        // A zip and a zip inside a zip, made now.
        ASSERT_EQ(Shell("cd " + Quote(Tree) +
                        " && zip -q plain.zip eicar.com && zip -q inner.zip eicar.com && "
                        "zip -q nested.zip inner.zip && rm inner.zip"),
                  0);
    }
    // The line for an infected file. The path is given as the report shows it, so a caller writes
    // the odd byte already escaped, as \\xff.
    std::string Finding(const std::string& path, const std::string& outcome = " - left in place") {
        return "Virus (Eicar-Test-Signature.UNOFFICIAL) " + Tree + path + outcome;
    }
};

TEST_F(ReportTest, TreeToLinesAndExitCode) {
    struct {
        std::vector<std::string> Switches;
        std::vector<std::string> Found;
        // Clean files count too: with /g the seven infected ones, plain.txt and prog make 9.
        // Without it the two .txt files drop out, which leaves 7, six of them infected.
        int Checked;
    } cases[] = {
        {{"/g"},
         {"/eicar.com", "/sub/with blank.com", "/sub/вирус.com", "/sub/bad\\xff.com", "/note.txt", "/plain.zip",
          "/nested.zip"},
         9},
        // Only programs by name and what can carry code: the .com files, the
        // zips and the ELF file, not the text files.
        {{},
         {"/eicar.com", "/sub/with blank.com", "/sub/вирус.com", "/sub/bad\\xff.com", "/plain.zip", "/nested.zip"},
         7},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{Tree};
        args.insert(args.end(), c.Switches.begin(), c.Switches.end());
        TRun run = Run(args);
        EXPECT_EQ(run.Exit, 1) << run.Output;
        auto lines = run.Lines();
        // Fatal, as the first three lines are indexed next.
        ASSERT_GE(lines.size(), 3u);
        // The engine on a line of its own, after the banner.
        EXPECT_EQ(lines[0], std::string("Virotrap for Linux Version ") + VIROTRAP_VERSION);
        EXPECT_EQ(lines[1].find("libclamav "), 0u) << lines[1];
        EXPECT_EQ(lines[2], "Checking " + Tree);
        for (const auto& f : c.Found) EXPECT_TRUE(run.Has(Finding(f))) << f << "\n" << run.Output;
        // The loop above shows that each expected finding is there; the equal count shows that
        // there is no other and none comes twice.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("Virus (", 0) == 0; }),
                  long(c.Found.size()));
        // The number ends at column 27: the label with its blanks takes 19, the padded number 8.
        // For 9 that is seven blanks and the digit.
        EXPECT_TRUE(run.Has("Files checked:     " + std::string(8 - std::to_string(c.Checked).size(), ' ') +
                            std::to_string(c.Checked)))
            << run.Output;
        // Seven blanks fit because both counts of findings, 7 and 6, have one digit.
        EXPECT_TRUE(run.Has("Files infected:    " + std::string(7, ' ') + std::to_string(c.Found.size())));
        EXPECT_TRUE(run.Has("Files cured:              0"));
        EXPECT_TRUE(run.Has("Files deleted:            0"));
        EXPECT_EQ(run.Output.find('\r'), std::string::npos);  // no progress line when not on a terminal
        EXPECT_EQ(run.Output.find("\x1b"), std::string::npos);
    }
}

TEST_F(ReportTest, CleanErrorAndRussian) {
    // Takes away all that is infected and leaves plain.txt and prog, the two files counted below.
    // The * stands outside the quotes so that the shell expands it.
    Shell("rm -f " + Quote(Tree) + "/*.zip " + Quote(Tree) + "/eicar.com " + Quote(Tree) + "/note.txt; rm -rf " +
          Quote(Tree + "/sub"));
    TRun clean = Run({Tree, "/g"});
    EXPECT_EQ(clean.Exit, 0) << clean.Output;
    EXPECT_TRUE(clean.Has("Files infected:           0"));

    TRun russian = Run({Tree, "/g", "/l"});
    EXPECT_EQ(russian.Exit, 0);
    // Looks only for the end of the banner, from the Russian word for version on.
    EXPECT_NE(russian.Output.find(std::string(" Версия ") + VIROTRAP_VERSION + "\n"), std::string::npos)
        << russian.Output;
    EXPECT_TRUE(russian.Has("Проверка " + Tree));
    EXPECT_TRUE(russian.Has("Проверено файлов:         2")) << russian.Output;
    EXPECT_TRUE(russian.Has("Заражено файлов:          0"));
    EXPECT_TRUE(russian.Has("Исправлено файлов:        0"));
    EXPECT_TRUE(russian.Has("Стерто файлов:            0"));

    // One infected file in the tree that was clean until now, so the exit code goes from 0 to 1
    // and the finding's line can be seen in Russian.
    WriteFile(Tree + "/x.com", Eicar());
    TRun found = Run({Tree, "/g", "/l"});
    EXPECT_EQ(found.Exit, 1);
    EXPECT_TRUE(found.Has("Найден вирус (Eicar-Test-Signature.UNOFFICIAL) " + Tree + "/x.com - оставлен на месте"))
        << found.Output;

    const std::string howTo =
        "Get the signatures with the updater: sudo apt install clamav-freshclam (it runs freshclam); or name a "
        "database with /d:PATH (in vtshell: Options, Alt-O, Additional options).";
    struct {
        std::vector<std::string> Args;
        // Handed to Run as its third argument; false where the case names a database or a daemon
        // of its own.
        bool Database;
        std::string Line;
        // Left empty, whatever follows Line is not looked at.
        std::string Next = "";  // the line after it
    } errors[] = {
        {{Tree, "/z"}, true, "virotrap: unknown option: /z (try --help)"},
        {{Tree + "/none"}, true, "virotrap: " + Tree + "/none: file or folder not found"},
        {{"E:"}, true, "virotrap: E: invalid drive"},
        {{Tree, "/d:" + Dir + "/no-db"}, false, "No signature database in " + Dir + "/no-db.", howTo},
        {{Tree, "/c:127.0.0.1:1"}, false, "No daemon answers: 127.0.0.1:1"},
        // With /l, wherever it stands, the lines before the scan are Russian too.
        {{Tree, "/l", "/z"}, true, "virotrap: неизвестный ключ: /z (см. --help)"},
        {{"--quarantine", "/l"}, true, "virotrap: --quarantine не принимает других аргументов (см. --help)"},
        {{Tree + "/none", "/l"}, true, "virotrap: " + Tree + "/none: файл или папка не найдены"},
        {{"E:", "/L"}, true, "virotrap: E: неверный диск"},
        {{Tree, "/c:nonsense", "/l"}, true, "virotrap: /c: не путь к сокету и не ХОСТ:ПОРТ: nonsense (см. --help)"},
        {{Tree, "/c:127.0.0.1:1", "/l"}, false, "Ни один демон не отвечает: 127.0.0.1:1"},
        {{Tree, "/l", "/d:" + Dir + "/no-db"},
         false,
         "Нет базы сигнатур в " + Dir + "/no-db.",
         "Получите сигнатуры программой обновления: sudo apt install clamav-freshclam (она запускает freshclam); "
         "или укажите базу ключом /d:ПУТЬ (в vtshell: Options, Alt-O, Additional options)."},
    };
    for (const auto& e : errors) {
        TRun run = Run(e.Args, "", e.Database);
        EXPECT_EQ(run.Exit, 2) << e.Line;
        auto lines = run.Lines();
        // The message may stand after other lines, such as the banner, but must be a whole line.
        // Not finding it is fatal, since the next check steps on from it.
        auto at = std::find(lines.begin(), lines.end(), e.Line);
        ASSERT_NE(at, lines.end()) << run.Output;
        if (!e.Next.empty()) {
            ASSERT_NE(at + 1, lines.end()) << run.Output;
            EXPECT_EQ(at[1], e.Next);
        }
    }
    // Unlike the files of the next test, this one fails to load: the error line names the file and
    // ends in libclamav's own words for the failure.
    WriteFile(Dir + "/bad.ndb", "this is no signature\n");
    TRun corrupt = Run({Tree, "/d:" + Dir + "/bad.ndb"}, "", false);
    EXPECT_EQ(corrupt.Exit, 2);
    EXPECT_TRUE(corrupt.Has("Signature database error (" + Dir + "/bad.ndb): Malformed database")) << corrupt.Output;
}

// Files that load without an error but hold no signature are no database:
// a scan with them would call every file clean.
TEST_F(ReportTest, DatabasesWithoutSignaturesAreAnError) {
    WriteFile(Dir + "/notes.txt", "no signatures here\n");
    WriteFile(Dir + "/VTSHELL.CFG", "Virotrap Environment 1.30 Configuration File.\t");
    struct {
        std::vector<std::string> Args;
        // The databases as the message lists them: every one given, in the order of the arguments,
        // with a comma between.
        std::string Named;
    } cases[] = {
        {{Tree, "/d:" + Dir + "/notes.txt"}, Dir + "/notes.txt"},
        {{Tree, "/d:" + Dir + "/VTSHELL.CFG", "/d:" + Dir + "/notes.txt"}, Dir + "/VTSHELL.CFG, " + Dir + "/notes.txt"},
    };
    for (const auto& c : cases) {
        TRun run = Run(c.Args, "", false);
        // Exit code 2, not 0: a caller that looks only at the code must not take this for a clean
        // tree.
        EXPECT_EQ(run.Exit, 2) << run.Output;
        EXPECT_TRUE(run.Has("No signature database in " + c.Named + ".")) << run.Output;
        EXPECT_TRUE(
            run.Has("Get the signatures with the updater: sudo apt install clamav-freshclam (it runs "
                    "freshclam); or name a database with /d:PATH (in vtshell: Options, Alt-O, Additional "
                    "options)."))
            << run.Output;
        EXPECT_FALSE(run.Has("Files checked:")) << run.Output;
    }
}

// Each unreadable file and folder gets one line and is counted; the walk goes on.
TEST_F(TScannerTest, UnreadableReportedOnceEach) {
    // A non-empty answer is the reason why the run can't be made as nobody, and is shown as the
    // reason for skipping.
    if (std::string why = ShareWithNobody(); !why.empty()) GTEST_SKIP() << why;
    // The run may be another user's, who has to get through Dir to reach the tree.
    chmod(Dir.c_str(), 0755);
    mkdir((Tree + "/locked").c_str(), 0755);
    WriteFile(Tree + "/locked/inside.com", Eicar());
    WriteFile(Tree + "/secret.com", Eicar());
    WriteFile(Tree + "/ok.com", Eicar());
    // As root the folder and file are root's own and closed to others; the run is nobody's.
    chmod((Tree + "/locked").c_str(), geteuid() == 0 ? 0700 : 0);
    chmod((Tree + "/secret.com").c_str(), geteuid() == 0 ? 0600 : 0);
    TRun run = Run({Tree, "/g"}, "", true, true);
    // A finding outweighs the read errors: the code is 1 although two things could not be read.
    EXPECT_EQ(run.Exit, 1) << run.Output;
    auto lines = run.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Cannot read " + Tree + "/locked: Permission denied"), 1)
        << run.Output;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Cannot read " + Tree + "/secret.com: Permission denied"), 1);
    EXPECT_TRUE(run.Has("Virus (Eicar-Test-Signature.UNOFFICIAL) " + Tree + "/ok.com - left in place"));
    // Only ok.com: secret.com couldn't be opened, and inside.com was never reached. The errors are
    // also two, not three, as the locked folder counts once, whatever it holds.
    EXPECT_TRUE(run.Has("Files checked:            1"));
    EXPECT_TRUE(run.Has("Read errors:              2"));
}

TEST_F(ReportTest, RemovableDriveNotReadyAsksForAnother) {
    // With a medium mounted the drive could be ready, and the question would not come as expected.
    if (!RemovableMounts(ReadMounts()).empty()) GTEST_SKIP() << "a removable medium is mounted here";
    // The input answers the question twice: y tries the drive again, which is still not ready, and
    // n ends the run. Hence two lines of each message, with the answers shown as capitals.
    TRun run = Run({"B:", "/g"}, "yn");
    EXPECT_EQ(run.Exit, 2);
    auto lines = run.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Drive B: not ready"), 2) << run.Output;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Check another diskette (Y/N) ? Y"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Check another diskette (Y/N) ? N"), 1);
    EXPECT_TRUE(run.Has("Files checked:            0"));
    // No input at all: the end of input counts as N, so a run without a keyboard ends and doesn't
    // ask for ever.
    TRun russian = Run({"A:", "/l"}, "");
    EXPECT_TRUE(russian.Has("Диск A: не готов")) << russian.Output;
    EXPECT_TRUE(russian.Has("Обработать еще один диск (Y/N) ? N"));
}

TEST_F(ReportTest, HelpAndVersion) {
    // Neither switch needs a database, so none is given.
    TRun help = Run({"--help"}, "", false);
    EXPECT_EQ(help.Exit, 0);
    EXPECT_NE(help.Output.find("no effect on a Linux terminal"), std::string::npos);
    TRun version = Run({"--version"}, "", false);
    EXPECT_EQ(version.Exit, 0);
    // The whole output is compared, so nothing may come before or after this line. The library's
    // version is asked of the libclamav this test itself runs with.
    EXPECT_EQ(version.Output, std::string("virotrap ") + VIROTRAP_VERSION + " (libclamav " + cl_retver() + ")\n");
}

// A database that libclamav accepts and dates 30 days back (only a daily or
// main database gives the engine its date): an unsigned .cud
// from sigtool, its build time (in the header and in the .info inside it, which
// must agree) moved back, the header's checksum of the body made anew.
TEST_F(ReportTest, OldDatabaseNotedAtTheEnd) {
    if (Shell("command -v sigtool >/dev/null") != 0) GTEST_SKIP() << "no sigtool";
    const std::string db = Dir + "/olddb";
    // An hour more than 30 full days: the age is told in whole days, so the time the test takes
    // until the scan can't move it off 30.
    const std::string stime = std::to_string(time(nullptr) - 30 * 86400 - 3600);
    // The body starts after the 512-byte header, hence tail from byte 513. The first line of
    // daily.info gets the new time, the body is packed again, and only then is its checksum taken,
    // as any later change would break it. That same first line, with the checksum in place of the
    // first X and padded with blanks to 512 bytes, becomes the new header.
    ASSERT_EQ(Shell("mkdir " + Quote(db) + " && cd " + Quote(db) + " && cp " + Quote(Database) +
                    " daily.ndb && echo test > COPYING && echo tester | sigtool --build=daily.cud --unsigned"
                    " --cvd-version=1 --no-cdiff --datadir=. >/dev/null 2>&1 && mkdir body && cd body &&"
                    " tail -c +513 ../daily.cud | tar xzf - && sed -i '1s/:[0-9]*$/:" +
                    stime +
                    "/' daily.info &&"
                    " tar czf ../body.tgz COPYING daily.info daily.ndb && cd .. &&"
                    " md5=$(md5sum < body.tgz | cut -c1-32) &&"
                    " { printf '%-512s' \"$(head -n1 body/daily.info | sed \"s/:X:X:/:$md5:X:/\")\"; cat body.tgz; }"
                    " > old.cud && mv old.cud daily.cud"),
              0);
    // Loading a .cud leaves a few of libcrypto's allocations behind inside
    // libclamav; a sanitizer build is told that they are not ours.
    WriteFile(Dir + "/lsan.supp", "leak:libcrypto.so\n");
    // Set before the runs, which inherit it. print_suppressions=0 keeps the sanitizer from listing
    // the suppressions it used, which would be extra output after the report.
    setenv("LSAN_OPTIONS", ("print_suppressions=0:suppressions=" + Dir + "/lsan.supp").c_str(), 1);
    for (bool russian : {false, true}) {
        // One infected file is enough: its finding and the summary must come out as usual, with
        // the note about the age after them.
        std::vector<std::string> args = {Tree + "/eicar.com", "/d:" + db + "/daily.cud"};
        if (russian) args.push_back("/l");
        TRun run = Run(args, "", false);
        // The old database is only a note: the exit code is still the finding's 1.
        EXPECT_EQ(run.Exit, 1) << run.Output;
        auto lines = run.Lines();
        // Fatal, as back() needs at least one line.
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(run.Has(russian ? "Заражено файлов:          1" : "Files infected:           1")) << run.Output;
        EXPECT_EQ(lines.back(), russian ? "База сигнатур выпущена 30 дней назад: обновите её командой freshclam."
                                        : "The signature database is 30 days old: update it with freshclam.")
            << run.Output;
        // libclamav's own box about the age is not shown: the last line says it.
        EXPECT_EQ(run.Output.find("older than"), std::string::npos) << run.Output;
        // LibClamAV heads the messages the library prints by itself.
        EXPECT_EQ(run.Output.find("LibClamAV"), std::string::npos) << run.Output;
    }
    // The environment belongs to the whole test process, so the tests run after this one would
    // inherit the setting.
    unsetenv("LSAN_OPTIONS");
}
}  // namespace
