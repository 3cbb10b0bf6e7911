// virotrap's walk alone over a tree: the files it lists, and nothing done with
// them; the time from the start of the walk to its end (the process's own
// start-up left out). Prints one line; a figure, never asserted.
//   walk_rate <folder>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include "virotrap/TWalker.h"

namespace {
struct TCount : TWalkSink {
    size_t Files = 0, Folders = 0, Problems = 0;
    void File(TScanFile&& file) override {
        ++Files;
        if (file.Fd >= 0) close(file.Fd);
    }
    void Folder(const std::string&) override { ++Folders; }
    void Problem(const std::string&, int) override { ++Problems; }
};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::atomic<bool> stop{false};
    TCount sink;
    auto start = std::chrono::steady_clock::now();
    TWalker(false, stop).Walk(argv[1], sink);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu files in %zu folders in %.3f s (%zu problems)\n", sink.Files, sink.Folders, took, sink.Problems);
    return 0;
}
