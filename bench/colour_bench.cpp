// Report colouring per character: the one-step matcher against the plain
// reference that searches every keyword in the line at each character.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "scan/TReportColorer.h"
#include "scan/ReportColorerReference.h"

namespace {

// About 1 MB of report: a boxed header with the version, per-file progress lines
// rewritten after carriage returns, infected files, disk lines, a prompt and the
// summary, in English and in Russian (code page 866).
std::string MakeReport() {
    static const char* const Dirs[] = {"C:\\DOS\\", "C:\\WINDOWS\\SYSTEM\\", "D:\\GAMES\\DOOM\\", "C:\\UTIL\\NORTON\\",
                                       "A:\\"};
    static const char* const Names[] = {"COMMAND.COM", "FORMAT.COM", "WIN.COM",   "DOOM.EXE",
                                        "NC.EXE",      "KEYRUS.COM", "SETUP.EXE", "MOUSE.SYS"};
    // The fixed seed repeats the same sequence of choices on each run, so timings are taken on the
    // same text.
    std::mt19937 random(866);
    // The distribution includes both ends, hence n - 1; n must be at least 1.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    std::string r;
    // The size is tested only between whole blocks, so the report ends complete and somewhat
    // longer than 1,048,576 bytes.
    while (r.size() < (1u << 20)) {
        bool russian = pick(2) == 1;
        r += "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n";
        r += russian ? "\xBA Scanner, \xA2\xA5\xE0\xE1\xA8\xEF 3.12 \xBA\r\n"  // ", версия "
                     : "\xBA Scanner, Version 3.12  \xBA\r\n";
        r += russian ? " \x82\xA5\xE0\xE1\xA8\xEF 3.12 \xAE\xE2 12.05.1994\r\n"  // " Версия 3.12 от "
                     : " Version 3.12 of 12.05.1994\r\n";
        r += "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n";
        r += russian ? "\x8F\xE0\xAE\xA2\xA5\xE0\xAA\xA0 \xA4\xA8\xE1\xAA\xA0 C:\r\n"  // "Проверка диска"
                     : "Checking disk C:\r\n";
        for (int f = 0; f < 200; ++f) {
            // The arguments 5 and 8 are the lengths of Dirs and Names and must change with them.
            std::string path = std::string(Dirs[pick(5)]) + Names[pick(8)];
            r += path;
            // About one file in 40 is infected, some five per block, and its line ends with a line
            // feed. The others end with a bare carriage return, so the next path overwrites them.
            // Padding brings those to 44 columns: an 18-character path, 4 for "  Ok" and 22
            // spaces. The cap of 38 keeps the subtraction from wrapping below zero.
            if (pick(40) == 0)
                r += russian ? "  \xA7\xA0\xE0\xA0\xA6\xA5\xAD \xA2\xA8\xE0\xE3\xE1 (Jerusalem-1808)\r\n"  // "заражен
                                                                                                           // вирус ("
                             : "  infected: Virus (Jerusalem-1808)\r\n";
            else
                r += "  Ok" + std::string(40 - std::min<std::size_t>(path.size(), 38), ' ') + "\r";
        }
        // Moves off the last progress line, which may have ended with only a carriage return.
        r += "\n";
        if (russian) {
            r += "\x8E\xA1\xE0\xA0\xA1\xAE\xE2\xA0\xE2\xEC \xA5\xE9\xA5 \xAE\xA4\xA8\xAD \xA4\xA8\xE1\xAA (Y/N):n\r\n";
            r += "\x8F\xE0\xAE\xA2\xA5\xE0\xA5\xAD\xAE \xE4\xA0\xA9\xAB\xAE\xA2      : 1234\r\n";  // "Проверено файлов"
            r += "\x87\xA0\xE0\xA0\xA6\xA5\xAD\xAE \xE4\xA0\xA9\xAB\xAE\xA2       : 5\r\n";  // "Заражено файлов"
            r +=
                "\x88\xE1\xAF\xE0\xA0\xA2\xAB\xA5\xAD\xAE \xE4\xA0\xA9\xAB\xAE\xA2     : 0\r\n";  // "Исправлено файлов"
        } else {
            r += "Check another diskette (Y/N):n\r\n";
            r += "Files checked        : 1234\r\n";
            r += "Files infected       : 5\r\n";
            r += "BOOTs infected       : 0\r\n";
            r += "Files cured          : 0\r\n";
            r += "Files deleted        : 0\r\n";
        }
    }
    return r;
}

const std::string& Report() {
    // Built on the first call and then shared, so both benchmarks read identical text. Each calls
    // Report before its timed loop, which keeps the building out of the figures.
    static const std::string report = MakeReport();
    return report;
}

void BM_Decide(benchmark::State& state) {
    const std::string& report = Report();
    TReportColorer colorer;
    // Started once, outside the loop, so matcher state carries from one pass to the next. The
    // report ends with a line break, so the next pass begins on a new line. The two flags must
    // match those given to ReferenceDecide, or the benchmarks would compare different work.
    colorer.Start(true, false);
    for (auto _ : state)
        for (char ch : report) benchmark::DoNotOptimize(colorer.Decide(static_cast<uint8_t>(ch)));
    // One item is one character, so the reported rate is characters per second and does not depend
    // on the report's length.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(report.size()));
}
BENCHMARK(BM_Decide)->Unit(benchmark::kMillisecond);

void BM_ReferenceDecide(benchmark::State& state) {
    const std::string& report = Report();
    // Declared outside the loop so that it lasts across passes, as the colorer does in BM_Decide.
    std::string line;
    for (auto _ : state)
        for (char ch : report) benchmark::DoNotOptimize(ReferenceDecide(line, static_cast<uint8_t>(ch), true, false));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(report.size()));
}
// Same unit as BM_Decide, so the two times can be read side by side; one iteration covers the
// whole report.
BENCHMARK(BM_ReferenceDecide)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
