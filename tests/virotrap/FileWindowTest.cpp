// A file seen through a window of memory: every byte read (by the program and
// by the kernel on its behalf) is the file's, in any order, while only the
// window's chunks are held; a file that shrinks or changes while it is seen
// says so.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "virotrap/TFileWindow.h"

namespace {

class FileWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = TFileWindow::Make();
        if (!window_) GTEST_SKIP() << "no user fault handling here";
        const char* tmp = getenv("TMPDIR");
        path_ = std::string(tmp ? tmp : "/tmp") + "/window-XXXXXX";
        fd_ = mkstemp(path_.data());
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        if (fd_ >= 0) close(fd_);
        if (!path_.empty()) unlink(path_.c_str());
    }
    // size bytes, each one telling its offset.
    std::vector<unsigned char> Write(size_t size) {
        std::vector<unsigned char> data(size);
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 4093);
        EXPECT_EQ(pwrite(fd_, data.data(), size, 0), ssize_t(size));
        return data;
    }
    // Pages of the window in memory now.
    static size_t Held(const unsigned char* at, size_t size) {
        size_t page = size_t(sysconf(_SC_PAGESIZE)), pages = (size + page - 1) / page, in = 0;
        std::vector<unsigned char> map(pages);
        if (mincore(const_cast<unsigned char*>(at), size, map.data()) != 0) return SIZE_MAX;
        for (unsigned char m : map) in += m & 1;
        return in * page;
    }

    std::unique_ptr<TFileWindow> window_;
    std::string path_;
    int fd_ = -1;
};

TEST_F(FileWindowTest, EveryByteIsTheFilesInAnyOrderWithOnlyTheWindowHeld) {
    const size_t size = 5 * TFileWindow::kBytes + 1234;  // not a whole chunk at the end
    auto data = Write(size);
    uint64_t seen = 0;
    const unsigned char* at = window_->Open(fd_, seen);
    EXPECT_EQ(seen, size);
    ASSERT_NE(at, nullptr);
    // Forwards, backwards and across chunks, with the window never more than its chunks.
    EXPECT_EQ(memcmp(at, data.data(), size), 0);
    EXPECT_LE(Held(at, size), TFileWindow::kChunks * TFileWindow::kChunk);
    for (size_t i = size; i-- > 0;)
        if (at[i] != data[i]) FAIL() << "byte " << i;
    for (size_t i = 0; i < size; i += 3 * TFileWindow::kChunk + 17) EXPECT_EQ(at[i], data[i]) << i;
    EXPECT_LE(Held(at, size), TFileWindow::kChunks * TFileWindow::kChunk);
    // The kernel's reads of the window (a write to a file) are answered too.
    std::string copy = path_ + ".copy";
    int out = open(copy.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    EXPECT_EQ(write(out, at, size), ssize_t(size));
    std::vector<unsigned char> back(size);
    EXPECT_EQ(pread(out, back.data(), size, 0), ssize_t(size));
    close(out);
    unlink(copy.c_str());
    EXPECT_EQ(back, data);
    EXPECT_EQ(window_->Close(), 0);
    EXPECT_EQ(Held(at, size), 0u);

    // The next file reuses the window: nothing of the last one shows.
    auto small = Write(TFileWindow::kChunk / 2);
    ASSERT_EQ(ftruncate(fd_, off_t(small.size())), 0);
    uint64_t before = window_->Reads();
    at = window_->Open(fd_, seen);
    EXPECT_EQ(seen, small.size());
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(memcmp(at, small.data(), small.size()), 0);
    EXPECT_EQ(at[small.size()], 0);  // past the end of the file in its chunk
    EXPECT_EQ(window_->Reads(), before + 1);
    EXPECT_EQ(window_->Close(), 0);
}

TEST_F(FileWindowTest, AFileThatShrinksOrChangesWhileSeenSaysSo) {
    const size_t size = 3 * TFileWindow::kChunk;
    Write(size);
    uint64_t seen = 0;
    const unsigned char* at = window_->Open(fd_, seen);
    ASSERT_NE(at, nullptr);
    ASSERT_EQ(ftruncate(fd_, off_t(TFileWindow::kChunk)), 0);
    EXPECT_EQ(at[2 * TFileWindow::kChunk], 0);  // gone: zeros, and the scan goes on
    EXPECT_EQ(window_->Close(), -1);

    Write(size);
    at = window_->Open(fd_, seen);
    ASSERT_NE(at, nullptr);
    volatile unsigned char first = at[0];
    (void)first;
    unsigned char other = 1;
    struct timespec pause {
        0, 10000000
    };
    nanosleep(&pause, nullptr);  // the change's time differs from the write's
    ASSERT_EQ(pwrite(fd_, &other, 1, off_t(size - 1)), 1);
    EXPECT_EQ(window_->Close(), -1);

    // Unchanged since it was opened: no error.
    at = window_->Open(fd_, seen);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at[size - 1], other);
    EXPECT_EQ(window_->Close(), 0);
}

}  // namespace
