// The report's own lines, written to a pipe (no terminal: no progress line).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include "virotrap/TReport.h"

namespace {
// Runs write on a report whose output goes to a pipe and returns everything it wrote. Nothing
// reads until write is done, so the output must fit in the pipe's buffer (64 KB by default on
// Linux) or the test would hang. The parameter is a plain function pointer, so the lambdas passed
// in can't capture.
std::string Written(bool russian, void (*write)(TReport&)) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    {
        // The block ends the report's life while the pipe is still open, so whatever it may write
        // at its end is caught too.
        TReport report(russian, fds[1]);
        write(report);
    }
    // The read loop ends at end of file, which comes only when no write end is open: left open
    // here, the last read would wait for ever.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    return out;
}

TEST(ReportLines, KeywordsFirstAndHostTextEscaped) {
    EXPECT_EQ(Written(false,
                      [](TReport& r) {
                          // The path goes in with a raw escape byte and comes out as the four
                          // printable characters \x1b, so a file's name can't steer the terminal.
                          r.Finding("Eicar", "/tmp/a\x1b[=19h", r.Texts().Quarantined);
                          r.NotChecked("/tmp/b", "daemon gone");
                          r.NotWhole("/tmp/c", "larger than 100 MB");
                          // The arguments fill the text's places in order and are escaped as paths
                          // are: the carriage return ends up as \x0d.
                          r.Format(r.Texts().DaemonDropped, "127.0.0.1:3310", "timed out\r");
                          r.Progress("/tmp", 3);
                      }),
              "Virus (Eicar) /tmp/a\\x1b[=19h - moved to quarantine\n"
              "Not checked (daemon gone) /tmp/b\n"
              "Not checked whole (larger than 100 MB): /tmp/c\n"
              "Daemon 127.0.0.1:3310 dropped: timed out\\x0d\n");
    EXPECT_EQ(Written(true,
                      [](TReport& r) {
                          r.Finding("Eicar", "/tmp/a", r.Texts().DamagedLeft);
                          r.Format(r.Texts().NotReady, "A:");
                      }),
              "Найден вирус (Eicar) /tmp/a - повреждён, оставлен на месте\nДиск A: не готов\n");
}

TEST(ReportLines, OldDatabaseNoted) {
    EXPECT_EQ(Written(false,
                      [](TReport& r) {
                          const int64_t now = 1798067485, day = 86400;
                          // The only one of the three calls that gives a line: 30 * 86400 seconds
                          // make 30 whole days.
                          r.DatabaseAge(now - 30 * day, now);
                          r.DatabaseAge(now - 7 * day, now);  // a week is not yet too old
                          r.DatabaseAge(0, now);              // unknown
                      }),
              "The signature database is 30 days old: update it with freshclam.\n");
    // The Russian word for "days" in the form its number takes.
    EXPECT_EQ(Written(true,
                      [](TReport& r) {
                          // The database's date is 1, not 0, which would mean unknown; the same 1
                          // added to now leaves exactly the wanted days. 21 and 101 take one form,
                          // 22 and 104 a second, the rest a third: 111 and 112 go by their last
                          // two digits, not by the final 1 or 2. The 8 also shows that the note
                          // begins right after a week.
                          for (int days : {8, 21, 22, 25, 101, 104, 111, 112, 1000})
                              r.DatabaseAge(1, int64_t(days) * 86400 + 1);
                      }),
              "База сигнатур выпущена 8 дней назад: обновите её командой freshclam.\n"
              "База сигнатур выпущена 21 день назад: обновите её командой freshclam.\n"
              "База сигнатур выпущена 22 дня назад: обновите её командой freshclam.\n"
              "База сигнатур выпущена 25 дней назад: обновите её командой freshclam.\n"
              "База сигнатур выпущена 101 день назад: обновите её командой freshclam.\n"
              "База сигнатур выпущена 104 дня назад: обновите её командой freshclam.\n"
              "База сигнатур выпущена 111 дней назад: обновите её командой freshclam.\n"
              "База сигнатур выпущена 112 дней назад: обновите её командой freshclam.\n"
              "База сигнатур выпущена 1000 дней назад: обновите её командой freshclam.\n");
}

TEST(ReportLines, Summary) {
    EXPECT_EQ(Written(false,
                      [](TReport& r) {
                          TScanCounts c;
                          // Deleted is left unset and must still get its line, with 0. NotChecked
                          // is unset too, and at zero has no line.
                          c.Checked = 1234, c.Infected = 2, c.Cured = 1, c.ReadErrors = 3, c.NotWhole = 4;
                          r.Summary(c);
                      }),
              "\nFiles checked:         1234\nFiles infected:           2\nFiles cured:              1\n"
              "Files deleted:            0\nNot checked whole:        4\nRead errors:              3\n");
}

// The limit that cut a check short, with its value where the engine tells it.
TEST(ReportLines, LimitReasons) {
    TLimitValues values;
    // Sizes are in bytes: 100 << 20 is 104857600, told as 100 MB. ScanTime is in milliseconds, so
    // 120000 is told as 120 s.
    values.FileSize = 100 << 20, values.ScanSize = 400 << 20, values.Files = 10000, values.Recursion = 17;
    values.ScanTime = 120000;
    TLimitValues odd;
    // Values that don't fill the larger unit evenly: 3072 is 3 * 1024, so 3 KB, but 1000 stays in
    // bytes and 1500 ms is no whole number of seconds.
    odd.FileSize = 3072, odd.ScanSize = 1000, odd.ScanTime = 1500;
    const std::string alert = "Heuristics.Limits.Exceeded.";
    struct {
        bool Russian;
        std::string Limit;
        // Null stands for limits nobody told: the loop passes a default TLimitValues, and the
        // reason then names the limit without a number.
        const TLimitValues* Values;
        std::string Reason;
    } cases[] = {
        {false, "MaxFileSize", &values, "file size limit 100 MB"},
        {false, "MaxScanSize", &values, "scan size limit 400 MB"},
        {false, "MaxFiles", &values, "file count limit 10000"},
        {false, "MaxRecursion", &values, "nesting limit 17"},
        {false, "MaxScanTime", &values, "time limit 120 s"},
        {false, "MaxFileSize", &odd, "file size limit 3 KB"},
        {false, "MaxScanSize", &odd, "scan size limit 1000 bytes"},
        {false, "MaxScanTime", &odd, "time limit 1500 ms"},
        {false, "MaxFileSize", nullptr, "file size limit"},  // a daemon's, not told
        {false, "MaxSomethingNew", nullptr, "engine limit MaxSomethingNew"},
        {true, "MaxFileSize", &values, "предел размера файла 100 МБ"},
        {true, "MaxScanSize", &odd, "предел объёма проверки 1000 байт"},
        {true, "MaxFiles", &values, "предел числа файлов 10000"},
        {true, "MaxRecursion", nullptr, "предел вложенности"},
        {true, "MaxScanTime", &values, "предел времени 120 с"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LimitReason(ReportTexts(c.Russian), alert + c.Limit, c.Values ? *c.Values : TLimitValues{}),
                  c.Reason);
}

// Both tables have every text, and each Russian text is a translation: a text
// left out of a table, or copied over in English, shows here.
TEST(ReportLines, EveryTextInBothLanguages) {
    static_assert(sizeof(TReportTexts) % sizeof(const char*) == 0);
    constexpr size_t count = sizeof(TReportTexts) / sizeof(const char*);
    // Reads the struct as an array of its pointers, so a text added later is checked without a
    // change here. This holds only while every member is a const char*; the assertion above
    // catches just a size that doesn't divide evenly.
    const char* const* english = reinterpret_cast<const char* const*>(&ReportTexts(false));
    const char* const* russian = reinterpret_cast<const char* const*>(&ReportTexts(true));
    for (size_t i = 0; i < count; ++i) {
        // Fatal, since the comparisons below would read through a null pointer.
        ASSERT_NE(english[i], nullptr) << i;
        ASSERT_NE(russian[i], nullptr) << i;
        EXPECT_STRNE(english[i], russian[i]) << i;
        // A %s stands in both texts or in neither, as callers pass the same arguments whichever
        // language is in use.
        EXPECT_EQ(std::string(english[i]).find("%s") == std::string::npos,
                  std::string(russian[i]).find("%s") == std::string::npos)
            << english[i];
    }
}
}  // namespace
