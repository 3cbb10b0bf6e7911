// The run loop of one child program: waits on the child's output (drained from
// its terminal by a reader thread; read here when no thread can be started), the
// keyboard and the child's end; delivers the output as video calls
// in chunks; calls the tick slot every 55 ms by the monotonic clock and, while
// one of the child's processes waits in a read of its terminal, passes it the
// next key; shows the screen at most every kFlushMs: a
// change after a quiet spell at once, streaming output when the interval is up,
// and output that paused inside the interval at its end. It never spins: every
// wait is a poll with the time to the next due step.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/dos/TChildOutputDecoder.h"
#include "platform/dos/TChildTextObserver.h"
#include "platform/dos/TPtyReader.h"

class TPtyChild;

class TChildRun {
public:
    // text, when given, reads the output as text beside the video calls.
    explicit TChildRun(TPtyChild& child, TChildTextObserver* text = nullptr) : child_(child), text_(text) {}

    // Until the child has ended and is reaped; its whole process group is killed.
    void Run();
    // From inside a handler: SIGTERM to the group, no more output, SIGKILL after
    // the grace.
    void Terminate();

    // True once no process holds the child's terminal open for writing: no more
    // output can come.
    bool OutputClosed() const { return !outputOpen_; }
    // At this tick: a key is waiting, everything the child printed has been
    // delivered, and one of its processes waits in a read of its terminal.
    bool WaitsForKey() const { return waitsForKey_; }

    // Zeroes the read buffer and the decoder's held bytes.
    static void WipeBuffers();

    static constexpr size_t kChunk = 64 * 1024;
    static constexpr int kFlushMs = 34;  // under 30 flushes a second
    static constexpr int kGraceMs = 200;
    static constexpr size_t kMaxPendingKeys = 4096;
    static constexpr size_t kMaxFinalDrain = 1 << 20;  // more means a live writer escaped the group

private:
    // Reads and delivers up to a few chunks; false when the terminal has no writer left.
    bool ReadOutput(uint64_t until);
    // The same from the reader thread's ring.
    bool TakeOutput(uint64_t until);
    void Deliver(const uint8_t* data, size_t n);
    bool Call(TChildOutputDecoder::TKind kind, uint8_t b, char32_t ch);
    void DrainAtEnd();
    void Tick();
    bool ChildReadsTerminal() const;
    bool OutputPending() const;
    void SignalAll(int sig);
    void WriteKeys();
    void Flush(uint64_t now);

    TPtyChild& child_;
    TChildTextObserver* text_;
    TPtyReader reader_;  // drains the terminal while this thread draws; not running: read here
    bool terminated_ = false;
    bool killed_ = false;
    uint64_t graceEnd_ = 0;
    bool dirty_ = false;
    bool outputOpen_ = true;
    bool waitsForKey_ = false;
    uint64_t lastFlush_ = 0;
    std::string pendingKeys_;

    static uint8_t buffer_[kChunk];
    static TChildOutputDecoder decoder_;
};
