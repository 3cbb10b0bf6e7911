// A file seen as memory through a window: libclamav scans it as if it were
// read whole, while only the last few chunks it touched are held.
//
// The file's bytes sit in address space that is registered for the kernel's
// user fault handling. A page libclamav touches that is not there stops the
// scan until this object's thread has read the chunk around it from the file
// (through its descriptor) and put it in; the oldest chunk goes when the window
// is full, and comes back the same way if it is needed again. So a large file
// costs a scan process a window's worth of memory, not its size, and the faults
// are the scan's own process's, which runs on one processor at a time.
//
// Only in a scan process (the faults stop the thread that touches a page, and
// handling them needs a thread of its own); where the system does not give
// this handling (not root, a filter), there is none and files are read whole.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TFileWindow {
public:
    static constexpr size_t kChunk = 256 << 10;
    static constexpr unsigned kChunks = 8;
    // The most the window holds at once, the chunk read through included;
    // a file this large or larger is worth seeing through it.
    static constexpr size_t kBytes = kChunk * (kChunks + 1);

    // Null where the system gives no user fault handling.
    static std::unique_ptr<TFileWindow> Make();
    ~TFileWindow();
    TFileWindow(const TFileWindow&) = delete;
    TFileWindow& operator=(const TFileWindow&) = delete;

    // The file open on fd as memory, until Close (one file at a time), and
    // its size now; null when it is empty or the address space cannot be had.
    const unsigned char* Open(int fd, uint64_t& size);
    // Gives back what the window holds. The first read that failed, as an
    // errno (-1: the file ended before size, or changed while it was seen).
    int Close();

    // Chunks read in so far, for tests.
    uint64_t Reads() const;

private:
    TFileWindow(int faults, int stop, bool moves);
    bool Reserve(size_t bytes);
    void Serve();
    // Under lock_:
    void Fill(uintptr_t address);
    bool Present(const unsigned char* at) const;
    void Copy(uintptr_t to, const unsigned char* from, size_t len);
    void Forget(unsigned char* chunk);  // gives its pages back

    const int faults_, stop_;  // the fault handle; the thread's end
    const bool moves_;         // it can move pages
    std::thread server_;
    mutable std::mutex lock_;
    unsigned char* region_ = nullptr;
    size_t regionBytes_ = 0;
    std::unique_ptr<unsigned char[]> staging_;
    int fd_ = -1;
    uint64_t size_ = 0;
    struct stat opened_ {};
    int error_ = 0;
    std::vector<size_t> held_;  // chunks in, oldest first
    uint64_t reads_ = 0;
};
