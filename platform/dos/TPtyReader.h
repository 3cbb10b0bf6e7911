// Drains the child's terminal on a thread of its own into a bounded ring, while
// the run's thread decodes and draws. With the terminal's output processing on,
// the kernel lets the child have only a few kilobytes in flight, so the child
// goes as fast as its terminal is emptied: this thread does nothing but read.
// One producer, one consumer; each side sleeps in poll when it has nothing to do
// (the consumer on Fd(), an eventfd written only while it sleeps; the producer on
// a second one while the ring is full), so nothing spins.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

class TPtyReader {
public:
    static constexpr size_t kRing = 256 * 1024;
    static constexpr size_t kWakeBytes = 64 * 1024;
    static constexpr int kWakeMs = 1;

    TPtyReader() = default;
    ~TPtyReader() { Stop(); }
    TPtyReader(const TPtyReader&) = delete;
    TPtyReader& operator=(const TPtyReader&) = delete;

    // Starts reading master (non-blocking). False: no thread; the caller reads itself.
    bool Start(int master);
    // Ends the thread and waits for it; what it read stays to be taken.
    void Stop();
    bool Running() const { return thread_.joinable(); }

    // Readable when output or the terminal's end may be waiting (see Arm).
    int Fd() const { return dataEvent_; }
    // Before sleeping on Fd(): true when there is something to take right now
    // (then do not sleep); otherwise the producer will write Fd() at its next news.
    bool Arm();
    // After the sleep; signalled: Fd() was readable (it is cleared).
    void Disarm(bool signalled);

    // The next contiguous bytes in order (0: none yet), and their release.
    size_t Peek(const uint8_t*& data) const;
    void Consume(size_t n);
    // Read from the terminal and not yet consumed, or a read in flight.
    bool Pending() const;
    // The terminal has no writer left (or failed) and every byte was consumed.
    bool Closed() const;

    // Zeroes the ring (the run's buffers hold the scanner's output).
    static void Wipe();

private:
    void Loop();
    void WaitForSpace();
    void WakeConsumer(size_t& unsignalled);
    static void Signal(int fd);
    static void Clear(int fd);

    int master_ = -1;
    int dataEvent_ = -1;   // producer -> sleeping consumer
    int spaceEvent_ = -1;  // consumer -> producer waiting for room
    int stopEvent_ = -1;
    std::thread thread_;
    // Counters of bytes ever written and consumed; the ring index is the counter
    // mod kRing. What each side writes for every read or take sits on a cache line
    // of its own, so that the two threads do not take a line from each other for
    // every flag.
    alignas(64) std::atomic<uint64_t> head_{0};
    std::atomic<bool> inRead_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> stop_{false};
    alignas(64) std::atomic<uint64_t> tail_{0};
    alignas(64) std::atomic<bool> consumerSleeps_{false};
    std::atomic<bool> producerWaits_{false};

    static uint8_t ring_[kRing];
};
