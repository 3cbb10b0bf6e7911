// The reader thread's ring, fed by a pipe in place of the child's terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>
#include "platform/dos/TPtyReader.h"

namespace {
uint8_t PatternAt(size_t i) { return uint8_t(i * 7 + i / 251); }

void WriteAll(int fd, const std::vector<uint8_t>& data) {
    for (size_t done = 0; done < data.size();) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        ASSERT_GT(n, 0);
        done += size_t(n);
    }
}

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = PatternAt(i);
    return v;
}

// Sleeps as the run loop does: true once there is something to take.
bool WaitForOutput(TPtyReader& reader) {
    if (reader.Arm()) return true;
    pollfd p = {reader.Fd(), POLLIN, 0};
    int ready = poll(&p, 1, 10000);
    reader.Disarm(ready > 0);
    return ready > 0;
}

struct PtyReaderTest : ::testing::Test {
    int fds[2] = {-1, -1};
    void SetUp() override {
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    void CloseWriter() {
        close(fds[1]);
        fds[1] = -1;
    }
};
}  // namespace

// More than the ring holds: each time the consumer waits until the ring is
// full (the producer then waits for room, the writer's rest in the pipe), then
// drains it in small pieces; every byte once, in order, across the ring's end;
// then the end.
TEST_F(PtyReaderTest, DeliversEverythingInOrderThroughAFullRing) {
    const size_t total = 3 * TPtyReader::kRing + 12345;
    TPtyReader reader;
    ASSERT_TRUE(reader.Start(fds[0]));
    std::thread writer([&] {
        WriteAll(fds[1], Pattern(total));
        CloseWriter();
    });
    size_t taken = 0, wrong = 0, fills = 0;
    while (!reader.Closed()) {
        const uint8_t* data;
        // Whole rings: the consumer takes nothing until the ring is full (a
        // ring's worth from its start is there to take in one piece).
        if (total - taken >= TPtyReader::kRing) {
            for (int i = 0; i < 1000 && reader.Peek(data) < TPtyReader::kRing; ++i) usleep(5000);
            ASSERT_EQ(reader.Peek(data), TPtyReader::kRing) << "the ring never filled";
            ++fills;
        } else if (!WaitForOutput(reader)) {
            break;
        }
        for (size_t left = reader.Peek(data); left > 0; left = reader.Peek(data)) {
            size_t n = std::min<size_t>(left, 1000);
            for (size_t i = 0; i < n; ++i) wrong += data[i] != PatternAt(taken + i);
            taken += n;
            reader.Consume(n);
            if (taken % TPtyReader::kRing == 0) break;
        }
    }
    writer.join();
    EXPECT_EQ(fills, 3u);
    EXPECT_TRUE(reader.Closed());
    EXPECT_EQ(taken, total);
    EXPECT_EQ(wrong, 0u);
}

// Bytes read and not yet consumed count as output still to come; the end is
// reported only once they are consumed.
TEST_F(PtyReaderTest, PendingUntilConsumedClosedOnlyAfterTheEnd) {
    TPtyReader reader;
    ASSERT_TRUE(reader.Start(fds[0]));
    EXPECT_FALSE(reader.Pending());
    WriteAll(fds[1], Pattern(10));
    ASSERT_TRUE(WaitForOutput(reader));
    EXPECT_TRUE(reader.Pending());
    const uint8_t* data;
    size_t n = reader.Peek(data);
    EXPECT_EQ(n, 10u);
    reader.Consume(n);
    EXPECT_FALSE(reader.Pending());
    EXPECT_FALSE(reader.Closed());
    CloseWriter();
    ASSERT_TRUE(WaitForOutput(reader));
    EXPECT_TRUE(reader.Closed());
}

// A stop while the ring is full and the writer has more: the thread ends at
// once, and what it read stays to be taken, in order.
TEST_F(PtyReaderTest, StopsWhileTheRingIsFull) {
    TPtyReader reader;
    ASSERT_TRUE(reader.Start(fds[0]));
    std::thread writer([&] { WriteAll(fds[1], Pattern(TPtyReader::kRing + 4096)); });
    const uint8_t* data = nullptr;
    for (int i = 0; i < 1000 && reader.Peek(data) < TPtyReader::kRing; ++i) usleep(10000);
    ASSERT_EQ(reader.Peek(data), TPtyReader::kRing);
    reader.Stop();
    writer.join();  // the pipe holds the rest
    EXPECT_FALSE(reader.Running());
    ASSERT_EQ(reader.Peek(data), TPtyReader::kRing);
    std::vector<uint8_t> expected = Pattern(TPtyReader::kRing);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data));
}
