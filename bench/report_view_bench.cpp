// Opening a saved report in the viewer: the replay of its text into the run's
// cells (decoding, colouring, outcome lines) and the viewer's wrapping, for a
// report of the largest size the viewer reads whole (16 MB), and the screen's
// worth of drawing a scroll costs.
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include "platform/screen/THeadlessBackend.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TProgram.h"
#include "platform/tv/TScrollBar.h"
#include "platform/tv/TTextViewer.h"
#include "scan/TReportFolder.h"
#include "scan/ReportReplay.h"

namespace {

// A report of about size bytes: findings, unreadable files and progress-free
// lines of paths, as a long scan of a home folder writes them, then the ending.
std::string MakeReport(size_t size) {
    std::string r = "\nVIROTRAP.EXE C:\\home\\u /f /g\nVirotrap for Linux Version 1.0, libclamav 1.4.6\n";
    r += "Checking disk C: /home/u\n";
    for (int i = 0; r.size() < size; ++i) {
        if (i % 7 == 0)
            r += "Virus (Eicar-Test-Signature) /home/u/some/deeper/folder/file" + std::to_string(i) +
                 ".com - moved to quarantine\n";
        else
            r += "Cannot read /home/u/private/folder/number/" + std::to_string(i) + ": Permission denied\n";
    }
    return r + "\nFiles checked:  123456\nFiles infected: 17636\n\nViruses have been detected !\n\n";
}

void BM_ReplayReport(benchmark::State& state) {
    std::string text = MakeReport(TReportFolder::kMaxText);
    for (auto _ : state) {
        TReportCells cells = ReplayReport(text, true, 0x1E, "VIROTRAP.EXE");
        benchmark::DoNotOptimize(cells.Cells.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReplayReport)->Unit(benchmark::kMillisecond);

class TBenchViewer {
public:
    TBenchViewer() {
        TScreen::Init(std::make_unique<THeadlessBackend>(80, 25, smCO80));
        app_ = std::make_unique<TApplication>(nullptr, nullptr, &TProgram::InitDeskTop);
        bar_ = new TScrollBar(TRect(79, 1, 80, 22));
        Viewer = new TTextViewer(TRect(1, 1, 79, 22), bar_);
        TProgram::DeskTop->Insert(bar_);
        TProgram::DeskTop->Insert(Viewer);
    }
    ~TBenchViewer() {
        app_.reset();
        TScreen::Done();
    }
    TTextViewer* Viewer;

private:
    std::unique_ptr<TApplication> app_;
    TScrollBar* bar_;
};

void BM_ViewerLayout(benchmark::State& state) {
    TReportCells cells = ReplayReport(MakeReport(TReportFolder::kMaxText), true, 0x1E, "VIROTRAP.EXE");
    TBenchViewer b;
    for (auto _ : state) {
        b.Viewer->SetText(cells.Cells, cells.LineEnds);  // copies, as each opening gets its own
        benchmark::DoNotOptimize(b.Viewer->RowCount());
    }
    state.counters["rows"] = b.Viewer->RowCount();
    state.counters["MB held"] = double(cells.Cells.size() * sizeof(uint16_t) +
                                       cells.LineEnds.size() * (sizeof(size_t) * 3)) /
                                1e6;
}
BENCHMARK(BM_ViewerLayout)->Unit(benchmark::kMillisecond);

void BM_ViewerPageDown(benchmark::State& state) {
    TReportCells cells = ReplayReport(MakeReport(1 << 20), true, 0x1E, "VIROTRAP.EXE");
    TBenchViewer b;
    b.Viewer->SetText(std::move(cells.Cells), std::move(cells.LineEnds));
    int top = 0;
    for (auto _ : state) {
        top = (top + 20) % b.Viewer->RowCount();
        b.Viewer->ScrollTo(top);
    }
}
BENCHMARK(BM_ViewerPageDown)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
