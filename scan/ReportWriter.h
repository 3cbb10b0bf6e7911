// The thread that writes a report file: rows of code page 866 cells come in a
// few fixed buffers, and the thread turns them into UTF-8 lines and writes them,
// so that neither the conversion nor a slow, failing or stuck disk holds up the
// scan. Final rows are appended; a tail (the rows still in the text window)
// follows them until the next final rows or tail replace it. After the first
// failed write nothing more is written; a disk that takes no write for kStallMs
// is given up for lost, and its thread is left behind (it owns the file and
// closes it if the write ever returns). The thread allocates and frees nothing,
// so that a fork (the scanner's start) never finds the allocator locked by it.
#pragma once
#include <sys/types.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class TReportWriter {
public:
    static constexpr int kSlots = 3;
    static constexpr size_t kSlotCells = 32 * 1024;  // 64 KB of cells a buffer
    static constexpr int kStallMs = 2000;

    enum TKind : uint8_t { kFinal, kTail };

    // Takes the descriptor: the thread closes it at Finish.
    explicit TReportWriter(int fd);
    ~TReportWriter();  // Finish
    TReportWriter(const TReportWriter&) = delete;
    TReportWriter& operator=(const TReportWriter&) = delete;

    // A buffer of kSlotCells cells to fill with rows, each its width and then its
    // cells; null when writing has stopped. The next Post sends it.
    uint16_t* Buffer();
    // Sends the buffer's first cells cells.
    void Post(size_t cells, TKind kind);
    // Waits until everything sent is written, or the disk stalled.
    void Drain();
    // Cuts off any tail, drains and closes the file.
    void Finish();
    bool Failed() const { return shared_->Failed.load(std::memory_order_relaxed); }

    // Appends the UTF-8 lines of the rows in cells (each its width, then its
    // cells) to out, which has room for four bytes a cell; returns the end.
    static char* Encode(const uint16_t* cells, size_t n, char* out);

private:
    struct TSlot {
        std::unique_ptr<uint16_t[]> Cells;
        size_t Length = 0;
        TKind Kind = kFinal;
        bool Ready = false;
    };
    struct TShared {
        std::mutex Lock;
        std::condition_variable Changed;
        TSlot Slots[kSlots];
        std::unique_ptr<char[]> Out;  // the thread's UTF-8 of one buffer
        int Next = 0;                 // the slot the thread takes next
        int Ready = 0;                // slots sent and not yet written
        bool Finishing = false;
        std::atomic<bool> Failed{false};
        int Fd = -1;
        off_t Final = 0;    // bytes of final rows in the file
        off_t FileEnd = 0;  // the file's size
    };
    static void Run(std::shared_ptr<TShared> shared);
    static bool Write(TShared& s, const TSlot& slot);
    // False when the disk stalled or failed.
    bool WaitForFree(std::unique_lock<std::mutex>& lock);
    bool WaitForAll(std::unique_lock<std::mutex>& lock);

    std::shared_ptr<TShared> shared_;
    std::thread thread_;
    int fill_ = 0;  // the slot Buffer() hands out
    bool haveBuffer_ = false;
    bool finished_ = false;
};
