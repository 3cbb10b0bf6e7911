// The hand-over from the walk to the workers: files in the walk's order, the
// numbers told done as workers end their files, a worker told what its files
// made done before it sleeps, and a walk held while the queue is full.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "virotrap/TFileQueue.h"

namespace {

std::vector<TScanFile> Files(std::initializer_list<const char*> names) {
    std::vector<TScanFile> files;
    for (const char* name : names) {
        TScanFile f;
        f.HostPath = name;
        files.push_back(std::move(f));
    }
    return files;
}

TEST(FileQueueTest, WorkersTakeFilesInOrderAndTellThemDoneWhenTheyComeBack) {
    TFileQueue queue(16, 2);
    auto files = Files({"a", "b", "c", "d"});
    queue.Push(files);
    queue.Skip();  // a line of the walk's own takes number 4
    std::vector<TQueuedFile> first, second;
    uint64_t done = 99;
    ASSERT_TRUE(queue.Pop(0, first, false, done));
    EXPECT_EQ(done, 0u);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].File.HostPath, "a");
    ASSERT_TRUE(queue.Pop(1, second, false, done));
    EXPECT_EQ(second[0].Order, 1u);
    EXPECT_EQ(done, 0u);  // "a" is still held
    // Worker 1 ends "b" and takes "c": "a" still holds everything up.
    ASSERT_TRUE(queue.Pop(1, second, false, done));
    EXPECT_EQ(second[0].File.HostPath, "c");
    EXPECT_EQ(done, 0u);
    // Worker 0 ends "a" and takes "d": all below "c" is done.
    ASSERT_TRUE(queue.Pop(0, first, true, done));
    EXPECT_EQ(first[0].File.HostPath, "d");
    EXPECT_EQ(done, 2u);
    // The queue is empty: a worker that held files comes back at once with
    // what they made done, and without files.
    ASSERT_TRUE(queue.Pop(1, second, false, done));
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(done, 3u);
    queue.Close();
    EXPECT_FALSE(queue.Pop(1, second, false, done));
    EXPECT_FALSE(queue.Pop(0, first, false, done));
    EXPECT_EQ(done, 5u);  // the walk's line too
    EXPECT_EQ(queue.Done(), 5u);
}

TEST(FileQueueTest, AFastWorkerTakesHalfOfWhatWaitsUpToABatch) {
    TFileQueue queue(64, 1);
    std::vector<TScanFile> files(40);
    queue.Push(files);
    std::vector<TQueuedFile> batch;
    uint64_t done = 0;
    ASSERT_TRUE(queue.Pop(0, batch, true, done));
    EXPECT_EQ(batch.size(), TFileQueue::kBatch);
    EXPECT_EQ(batch.front().Order, 0u);
    EXPECT_EQ(batch.back().Order, TFileQueue::kBatch - 1);
    ASSERT_TRUE(queue.Pop(0, batch, true, done));
    EXPECT_EQ(done, TFileQueue::kBatch);
    EXPECT_EQ(batch.size(), (40 - TFileQueue::kBatch) / 2);
}

// A sleeping worker is woken by the walk's next files, and every worker by
// the end of the walk; a walk that found the queue full goes on as workers
// take files, each file taken once.
TEST(FileQueueTest, TheWalkAndSleepingWorkersWakeEachOther) {
    constexpr unsigned kWorkers = 4;
    constexpr size_t kFiles = 5000;
    TFileQueue queue(8, kWorkers);
    std::atomic<size_t> taken{0};
    std::vector<std::vector<uint64_t>> seen(kWorkers);
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            std::vector<TQueuedFile> batch;
            uint64_t done = 0;
            while (queue.Pop(w, batch, w % 2 == 0, done))
                for (const auto& item : batch) {
                    seen[w].push_back(item.Order);
                    ++taken;
                }
        });
    for (size_t i = 0; i < kFiles; i += 7) {
        std::vector<TScanFile> chunk(std::min<size_t>(7, kFiles - i));
        queue.Push(chunk);
    }
    queue.Close();
    for (auto& t : workers) t.join();
    EXPECT_EQ(taken.load(), kFiles);
    std::vector<bool> once(kFiles, false);
    for (const auto& orders : seen) {
        for (size_t i = 1; i < orders.size(); ++i) EXPECT_LT(orders[i - 1], orders[i]);
        for (uint64_t o : orders) {
            ASSERT_LT(o, kFiles);
            EXPECT_FALSE(once[o]);
            once[o] = true;
        }
    }
    EXPECT_EQ(queue.Done(), kFiles);
}

}  // namespace
