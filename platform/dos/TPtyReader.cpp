/*
 * The thread in Loop copies terminal bytes into the ring and advances head_; the consumer takes
 * them with Peek and releases them with Consume, which advances tail_. A side about to sleep sets
 * its flag and then looks at the other's counter again, while the other moves its counter first
 * and looks at the flag after, so one of them must notice and no wake-up is lost. The consumer
 * calls Arm, sleeps on Fd() only if that returned false, then calls Disarm.
 */
#include "platform/dos/TPtyReader.h"
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

uint8_t TPtyReader::ring_[TPtyReader::kRing];

void TPtyReader::Wipe() { std::memset(ring_, 0, sizeof ring_); }

void TPtyReader::Signal(int fd) {
    uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void TPtyReader::Clear(int fd) {
    uint64_t count;
    while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

bool TPtyReader::Start(int master) {
    if (Running() || master < 0) return false;
    master_ = master;
    // Whatever an earlier run left unconsumed is forgotten here.
    head_ = tail_ = 0;
    ended_ = inRead_ = consumerSleeps_ = producerWaits_ = stop_ = false;
    dataEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    spaceEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (dataEvent_ >= 0 && spaceEvent_ >= 0 && stopEvent_ >= 0) {
        // Signals stay with the run's thread: its poll is what they must interrupt.
        sigset_t all, old;
        sigfillset(&all);
        // A new thread inherits the mask in force at its creation, so everything is blocked before
        // it and the old mask comes back after, also when creation throws.
        pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            thread_ = std::thread([this] { Loop(); });
        } catch (const std::system_error&) {
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    if (Running()) return true;
    Stop();
    return false;
}

void TPtyReader::Stop() {
    if (thread_.joinable()) {
        stop_.store(true);
        // The flag alone would not end a poll without a timeout. Nothing clears stopEvent_, so
        // whichever poll the thread enters next returns at once.
        Signal(stopEvent_);
        thread_.join();
    }
    for (int* fd : {&dataEvent_, &spaceEvent_, &stopEvent_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

// As the bare way to drain a terminal: a poll, then a read. The sleeping consumer
// is woken once kWakeBytes have come, or when the output pauses for kWakeMs: a
// wake-up for each of the terminal's small reads would cost this thread as much
// as the reads themselves.
void TPtyReader::Loop() {
    size_t unsignalled = 0;
    while (!stop_.load(std::memory_order_relaxed)) {
        uint64_t head = head_.load(std::memory_order_relaxed);
        size_t used = size_t(head - tail_.load());
        if (used == kRing) {
            WakeConsumer(unsignalled);
            WaitForSpace();
            continue;
        }
        pollfd fds[2] = {{master_, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
        int ready = poll(fds, 2, unsignalled ? kWakeMs : -1);
        if (ready == 0) WakeConsumer(unsignalled);
        if (ready <= 0) {
            if (ready == 0 || errno == EINTR || errno == EAGAIN) continue;
        } else {
            if (fds[1].revents) return;
            size_t at = size_t(head % kRing);
            // Set before the read and cleared only after head_ has moved, so Pending cannot miss
            // bytes that have left the terminal but are not counted yet.
            inRead_.store(true);
            // Limited by the free room and by the ring's end: with head 262000 and 1000 bytes
            // used, 261144 are free but only 144 fit before the end, and the next read starts at
            // index 0.
            ssize_t n = read(master_, ring_ + at, std::min(kRing - used, kRing - at));
            if (n > 0) {
                head_.store(head + uint64_t(n));
                inRead_.store(false);
                unsignalled += size_t(n);
                if (unsignalled >= kWakeBytes) WakeConsumer(unsignalled);
                continue;
            }
            inRead_.store(false);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        }
        // EIO or end: no writer holds the terminal any more.
        ended_.store(true);
        // Nonzero even when no bytes are unannounced, since WakeConsumer signals nothing for a
        // count of 0.
        unsignalled = 1;
        WakeConsumer(unsignalled);
        return;
    }
}

void TPtyReader::WakeConsumer(size_t& unsignalled) {
    if (unsignalled && consumerSleeps_.exchange(false)) Signal(dataEvent_);
    unsignalled = 0;
}

// The ring is full: sleep until the consumer makes room (or the thread is stopped).
void TPtyReader::WaitForSpace() {
    producerWaits_.store(true);
    if (head_.load(std::memory_order_relaxed) - tail_.load() < kRing) {
        producerWaits_.store(false);
        return;
    }
    pollfd fds[2] = {{spaceEvent_, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
    poll(fds, 2, -1);
    if (fds[0].revents) Clear(spaceEvent_);
    producerWaits_.store(false);
}

bool TPtyReader::Arm() {
    consumerSleeps_.store(true);
    // Checked after the flag is set: news that came before it would otherwise go unsignalled.
    if (head_.load() != tail_.load(std::memory_order_relaxed) || ended_.load()) {
        consumerSleeps_.store(false);
        return true;
    }
    return false;
}

void TPtyReader::Disarm(bool signalled) {
    consumerSleeps_.store(false);
    if (signalled) Clear(dataEvent_);
}

size_t TPtyReader::Peek(const uint8_t*& data) const {
    uint64_t tail = tail_.load(std::memory_order_relaxed);
    size_t at = size_t(tail % kRing);
    data = ring_ + at;
    // Stops at the ring's end; bytes that wrapped come with the next Peek after Consume.
    return std::min(size_t(head_.load() - tail), kRing - at);
}

void TPtyReader::Consume(size_t n) {
    // n must not exceed what Peek returned, or tail_ would pass head_.
    tail_.store(tail_.load(std::memory_order_relaxed) + n);
    if (producerWaits_.load() && producerWaits_.exchange(false)) Signal(spaceEvent_);
}

bool TPtyReader::Pending() const { return inRead_.load() || head_.load() != tail_.load(); }

// ended_ is read first: once it is set, head_ no longer moves.
bool TPtyReader::Closed() const { return ended_.load() && head_.load() == tail_.load(); }
