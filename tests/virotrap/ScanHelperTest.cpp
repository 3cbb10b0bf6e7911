// Scans in processes of their own: a process that dies costs the file it had,
// told as not checked, and the rest of the tree is checked all the same; one
// killed between files costs nothing; none outlives the program, whichever
// way it ends.
#include <clamav.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include "ScannerFixture.h"
#include "InProcessScan.h"
#include "platform/base/TimeSlice.h"
#include "platform/dos/ProcessTree.h"
#include "virotrap/TFileWindow.h"

namespace {
using namespace scannertest;

void ExpectCounts(const TScanCounts& counts, const TRun& written, uint64_t checked, uint64_t infected,
                  uint64_t notChecked) {
    EXPECT_EQ(counts.Checked, checked) << written.Output;
    EXPECT_EQ(counts.Infected, infected) << written.Output;
    EXPECT_EQ(counts.NotChecked, notChecked) << written.Output;
}

// The scan process dies on the file named "crash" (as on a crash in the library).
cl_error_t DiesOnCrash(cl_fmap_t* map, const char* name, const char** virname, unsigned long* scanned,
                       const cl_engine* engine, cl_scan_options* options, void* context) {
    if (name && strstr(name, "/crash")) kill(getpid(), SIGKILL);
    return cl_scanmap_callback(map, name, virname, scanned, engine, options, context);
}

TEST_F(TScannerTest, AScanProcessThatDiesCostsOnlyTheFileItHad) {
    WriteFile(Tree + "/crash.com", "nothing\n");
    WriteFile(Tree + "/eicar.com", Eicar());
    for (int i = 0; i < 40; ++i) WriteFile(Tree + "/f" + std::to_string(i) + ".com", "words " + std::to_string(i));
    auto [counts, written] = ScanInProcess(Tree, Database, Dir, Data, DiesOnCrash, true, {}, true);
    ExpectCounts(counts, written, 41, 1, 1);
    EXPECT_TRUE(written.Has("Not checked (the scan process ended on it) " + Tree + "/crash.com")) << written.Output;
}

// The memory the scan process holds of its own (not shared with the
// program), in kB.
long OwnKb() {
    std::ifstream status("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Private_Dirty:", 0) == 0) return atol(line.c_str() + 14);
    return 0;
}

// The scan process dies when it holds 16 MB of its own after a scan (the
// file's bytes are still held then).
cl_error_t DiesOnMemory(cl_fmap_t* map, const char* name, const char** virname, unsigned long* scanned,
                        const cl_engine* engine, cl_scan_options* options, void* context) {
    cl_error_t result = cl_scanmap_callback(map, name, virname, scanned, engine, options, context);
    if (OwnKb() >= 16 << 10) kill(getpid(), SIGKILL);
    return result;
}

// Bytes that no signature and no file type is made of.
std::string Noise(size_t size, uint64_t seed) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        data[i] = char(seed >> 24);
    }
    return data;
}

// Large files are seen through a window: a finding anywhere in them shows
// (in its first chunk, in the middle, in its last bytes), and a file much
// larger than the window costs the scan process the window, not its size.
TEST_F(TScannerTest, ALargeFileCostsAScanProcessItsWindowNotItsSize) {
    if (!TFileWindow::Make()) GTEST_SKIP() << "no user fault handling here";
    const size_t size = 12 * TFileWindow::kBytes + 4321;
    std::string head = Noise(size, 1), middle = Noise(size, 2), tail = Noise(size, 3);
    head.replace(0, Eicar().size(), Eicar());
    middle.replace(size / 2 - 10, Eicar().size(), Eicar());
    tail.replace(size - Eicar().size(), Eicar().size(), Eicar());
    WriteFile(Tree + "/head.bin", head);
    WriteFile(Tree + "/middle.bin", middle);
    WriteFile(Tree + "/tail.bin", tail);
    WriteFile(Tree + "/clean.bin", Noise(40 << 20, 4));
    auto [counts, written] = ScanInProcess(Tree, Database, Dir, Data, DiesOnMemory, true, {}, true);
    ExpectCounts(counts, written, 4, 3, 0);
    for (const char* name : {"head", "middle", "tail"})
        EXPECT_TRUE(
            written.Has("Virus (Eicar-Test-Signature.UNOFFICIAL) " + Tree + "/" + name + ".bin - left in place"))
            << written.Output;
}

// The scan process dies when it still holds 6 MB of its own after what it
// allocated for a file was freed: a block of 16 MB, then one of 10 MB, as
// libclamav decodes two pictures. (The test's own process only allocates.)
pid_t testProcess = 0;
cl_error_t DiesOnWhatItFreed(cl_fmap_t* map, const char* name, const char** virname, unsigned long* scanned,
                             const cl_engine* engine, cl_scan_options* options, void* context) {
    for (size_t size : {size_t(16) << 20, size_t(10) << 20}) {
        char* block = static_cast<char*>(malloc(size));
        memset(block, 1, size);
        asm volatile("" : : "r"(block) : "memory");  // written for real
        free(block);
    }
    if (getpid() != testProcess && OwnKb() >= 6 << 10) kill(getpid(), SIGKILL);
    return cl_scanmap_callback(map, name, virname, scanned, engine, options, context);
}

// What libclamav frees in a scan process goes back to the system: the
// process does not keep growing on large blocks, nor hold them when it ends.
TEST_F(TScannerTest, AScanProcessGivesBackWhatTheLibraryFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed blocks (its quarantine)";
#endif
    WriteFile(Tree + "/eicar.com", Eicar());
    for (int i = 0; i < 20; ++i) WriteFile(Tree + "/f" + std::to_string(i) + ".com", "words " + std::to_string(i));
    testProcess = getpid();
    auto [counts, written] = ScanInProcess(Tree, Database, Dir, Data, DiesOnWhatItFreed, true, {}, true);
    ExpectCounts(counts, written, 21, 1, 0);
}

// A PNG's first bytes, claiming width x height pixels.
std::string PngHead(uint32_t width, uint32_t height) {
    std::string head = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8);
    for (uint32_t n : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) head += char(n >> shift);
    return head + std::string("\x08\x06\0\0\0", 5);
}

// A picture is counted by what decoding it takes, more than the cap itself
// when its header says so: it is scanned when nothing else is, never waited
// on for ever, small file or large.
TEST_F(TScannerTest, APictureLargerThanTheCapIsScannedAlone) {
    WriteFile(Tree + "/huge.png", PngHead(60000, 60000) + std::string(100, '\0'));
    WriteFile(Tree + "/large.png", PngHead(3000, 3000) + Noise(700 << 10, 5));
    WriteFile(Tree + "/eicar.com", Eicar());
    for (int i = 0; i < 30; ++i) WriteFile(Tree + "/f" + std::to_string(i) + ".com", "words " + std::to_string(i));
    auto [counts, written] = ScanInProcess(Tree, Database, Dir, Data, cl_scanmap_callback, true, {}, true);
    ExpectCounts(counts, written, 33, 1, 0);
}

// Scan processes killed as the scan begins cost at most the files they had;
// every other file is checked (by the workers themselves from then on).
TEST_F(TScannerTest, KilledScanProcessesCostAtMostTheirFiles) {
    constexpr int kFiles = 600;
    for (int i = 0; i < kFiles; ++i)
        WriteFile(Tree + "/f" + std::to_string(i) + ".com", "MZ" + std::to_string(i) + std::string(20000, 'x'));
    std::string out = Dir + "/out";
    pid_t pid = Start({Tree, "/g", "/d:" + Database}, "/dev/null", out);
    // The program's child starts the scan processes and reaps them.
    std::vector<pid_t> helpers;
    pid_t starter = 0;
    for (int wait = 0; wait < 5000 && helpers.empty(); ++wait) {
        // Breadth first: the program's one child, the starter, then the scan processes.
        pid_t found[64];
        int n = processtree::Descendants(pid, found, 64);
        if (n > 1) helpers.assign(found + 1, found + n), starter = found[0];
        if (helpers.empty()) usleep(200);
    }
    // The starter, which only wakes for the end, asks for the shortest time
    // slice; the scan processes work with the usual one (where the kernel
    // grants custom slices at all).
    AskTimeSlice(true);
    bool slices = HasShortTimeSlice(getpid());
    AskTimeSlice(false);
    if (slices && !helpers.empty()) {
        for (int wait = 0; wait < 2000 && !HasShortTimeSlice(starter); ++wait) usleep(1000);  // forking still
        EXPECT_TRUE(HasShortTimeSlice(starter));
        for (pid_t helper : helpers) EXPECT_FALSE(HasShortTimeSlice(helper)) << helper;
    }
    for (pid_t helper : helpers) kill(helper, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string report = ReadFile(out);
    ASSERT_TRUE(WIFEXITED(status)) << report;
    ASSERT_FALSE(helpers.empty()) << report;
    std::istringstream lines(report);
    std::string line;
    unsigned checked = 0, notChecked = 0, lost = 0;
    while (std::getline(lines, line)) {
        sscanf(line.c_str(), "Files checked: %u", &checked);
        sscanf(line.c_str(), "Not checked: %u", &notChecked);
        lost += line.rfind("Not checked (the scan process ended on it) ", 0) == 0;
    }
    EXPECT_EQ(lost, notChecked) << report;
    EXPECT_LE(notChecked, helpers.size()) << report;
    EXPECT_EQ(checked + notChecked, unsigned(kFiles)) << report;
    EXPECT_EQ(WEXITSTATUS(status), notChecked ? 2 : 0) << report;
}

}  // namespace
