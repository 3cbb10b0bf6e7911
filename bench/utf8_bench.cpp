// UTF-8 decoding where the programs do it: the scanner's output on its way to
// the window (report text in UTF-8, in code page 866, and with characters the
// code page lacks), host names shown as texts, keys typed as UTF-8, and the
// scanner's names for its report (escaped text and display columns).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/TChildOutputDecoder.h"
#include "platform/dos/DosPath.h"
#include "platform/dos/HostNames.h"
#include "platform/input/TTermDecoder.h"
#include "virotrap/HostText.h"

namespace {

constexpr size_t kReportBytes = 1 << 20;

// About 1 MB of report lines made of words of the given alphabet.
std::string MakeText(const std::vector<std::string>& words) {
    std::mt19937 random(866);
    std::string text;
    while (text.size() < kReportBytes) {
        for (int w = 0; w < 8; ++w) {
            text += words[random() % words.size()];
            text += ' ';
        }
        text += random() % 4 == 0 ? "\r" : "\r\n";
    }
    return text;
}

const std::string& RussianUtf8() {
    static const std::string text = MakeText(
        {"Проверка", "диска", "C:", "заражен", "вирус", "файлов", "Проверено", "/home/u/Документы/отчёт.txt", "Ок"});
    return text;
}

const std::string& Cp866Bytes() {
    static const std::string text = MakeText({"\x8F\xE0\xAE\xA2\xA5\xE0\xAA\xA0", "\xA4\xA8\xE1\xAA\xA0",
                                              "C:", "\xA7\xA0\xE0\xA0\xA6\xA5\xAD", "\xE4\xA0\xA9\xAB\xAE\xA2", "Ok"});
    return text;
}

const std::string& ForeignUtf8() {
    static const std::string text = MakeText({"café", "naïve", "日本語", "файл", "€100", "🙂", "Ok"});
    return text;
}

const std::string& AsciiReport() {
    static const std::string text = MakeText(
        {"Checking", "disk", "C:", "/usr/lib/x86_64-linux-gnu/libc.so.6", "Ok", "Virus", "(Eicar)"});
    return text;
}

// The scanner's output through the decoder in 4 KiB reads, as the run loop
// takes it: runs to one sink, every other character to another.
void ChildOutput(benchmark::State& state, const std::string& text) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    uint64_t sum = 0;
    for (auto _ : state) {
        TChildOutputDecoder decoder;
        for (size_t at = 0; at < text.size(); at += 4096) {
            size_t n = std::min<size_t>(4096, text.size() - at);
            decoder.FeedRuns(
                data + at, n,
                [&](const uint8_t* s, size_t len) {
                    sum += s[0] + len;
                    return true;
                },
                [&](TChildOutputDecoder::TKind kind, uint8_t b, char32_t ch) {
                    sum += b + kind + ch;
                    return true;
                });
        }
        decoder.Finish([&](TChildOutputDecoder::TKind, uint8_t b) {
            sum += b;
            return true;
        });
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ChildOutputAscii(benchmark::State& state) { ChildOutput(state, AsciiReport()); }
void BM_ChildOutputRussianUtf8(benchmark::State& state) { ChildOutput(state, RussianUtf8()); }
void BM_ChildOutputCp866(benchmark::State& state) { ChildOutput(state, Cp866Bytes()); }
void BM_ChildOutputForeignUtf8(benchmark::State& state) { ChildOutput(state, ForeignUtf8()); }
BENCHMARK(BM_ChildOutputAscii);
BENCHMARK(BM_ChildOutputRussianUtf8);
BENCHMARK(BM_ChildOutputCp866);
BENCHMARK(BM_ChildOutputForeignUtf8);

// Names of a folder listing, as the dialogs show them.
void BM_HostToText(benchmark::State& state) {
    const std::string names[] = {"/home/u/Документы/отчёт за 2024.txt", "/srv/share/café/naïve.exe",
                                 "/usr/lib/x86_64-linux-gnu/libc.so.6", "/home/u/Загрузки/setup.exe"};
    size_t bytes = 0;
    for (auto _ : state)
        for (const std::string& name : names) {
            benchmark::DoNotOptimize(HostToText(name));
            bytes += name.size();
        }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_HostToText);

void BM_SameNameIgnoringCase(benchmark::State& state) {
    const std::string a = "Документы_ОТЧЁТ_2024.TXT", b = "документы_отчёт_2024.txt";
    for (auto _ : state) benchmark::DoNotOptimize(SameNameIgnoringCase(a, b));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}
BENCHMARK(BM_SameNameIgnoringCase);

// Keys typed as UTF-8: Cyrillic letters, a few the code page lacks.
void BM_TermDecoderUtf8(benchmark::State& state) {
    std::string typed;
    while (typed.size() < 64 * 1024) typed += "Привет, мир! café ";
    uint64_t sum = 0;
    for (auto _ : state) {
        TTermDecoder decoder;
        decoder.Feed(reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), 0);
        TDecodedInput out;
        while (decoder.Next(out, 0)) sum += out.Event.KeyDown.KeyCode;
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(typed.size()));
}
BENCHMARK(BM_TermDecoderUtf8);

// The scanner's names for its report: escaped, measured and cut for the progress line.
void BM_ScannerNames(benchmark::State& state) {
    const std::string names[] = {"/home/u/Документы/отчёт за 2024.txt", "/srv/share/日本語/naïve.exe",
                                 "/usr/lib/x86_64-linux-gnu/libc.so.6", "/tmp/bad\xff\xfe/\xe2\x80\xaename.exe"};
    size_t bytes = 0;
    for (auto _ : state)
        for (const std::string& name : names) {
            std::string shown = DisplayText(name);
            benchmark::DoNotOptimize(Columns(shown));
            benchmark::DoNotOptimize(LastColumns(shown, 20));
            bytes += name.size();
        }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ScannerNames);

}  // namespace

BENCHMARK_MAIN();
