// Writes to one file done by a thread of its own, in the order they were given,
// so that a slow or failing disk holds up nobody: the caller only fills one of a
// few fixed buffers. After the first failed write nothing more is written. A disk
// that takes no write for kStallMs is given up for lost; its thread is left
// behind, it still owns the file and closes it if the write ever returns.
// The thread allocates and frees nothing, so that a fork (the scanner's start)
// never finds the allocator locked by it.
#pragma once
#include <sys/types.h>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class TFileWriteQueue {
public:
    static constexpr int kSlots = 4;
    static constexpr size_t kSlotSize = 64 * 1024;
    static constexpr int kStallMs = 2000;

    // Takes the descriptor: the thread closes it at Finish.
    explicit TFileWriteQueue(int fd);
    ~TFileWriteQueue();  // Finish
    TFileWriteQueue(const TFileWriteQueue&) = delete;
    TFileWriteQueue& operator=(const TFileWriteQueue&) = delete;

    // A buffer of kSlotSize bytes to fill; null when writing has stopped. The
    // next Post sends it.
    char* Buffer();
    // Writes the buffer's first length bytes at offset, then cuts the file to
    // truncateTo when it is not -1.
    void Post(size_t length, off_t offset, off_t truncateTo = -1);
    // Waits until everything given is written, or the disk stalled.
    void Drain();
    // Drains and closes the file.
    void Finish();
    bool Failed() const;

private:
    struct TSlot {
        std::unique_ptr<char[]> Data;
        size_t Length = 0;
        off_t Offset = 0;
        off_t TruncateTo = -1;
        bool Ready = false;
    };
    struct TShared {
        std::mutex Lock;
        std::condition_variable Changed;
        TSlot Slots[kSlots];
        int Next = 0;         // the slot the writer takes next
        int Ready = 0;        // slots given and not yet written
        bool Finishing = false;
        std::atomic<bool> Failed{false};
        int Fd = -1;
    };
    static void Run(std::shared_ptr<TShared> shared);
    // Waits for a free slot; false when the disk stalled or failed.
    bool WaitForFree(std::unique_lock<std::mutex>& lock);
    // True when every slot was written; false when the disk stalled.
    bool WaitForAll(std::unique_lock<std::mutex>& lock);

    std::shared_ptr<TShared> shared_;
    std::thread thread_;
    int fill_ = 0;            // the slot Buffer() hands out
    bool haveBuffer_ = false;
    bool finished_ = false;
};
