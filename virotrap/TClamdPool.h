// The sessions to all daemons virotrap was given, shared by its workers: each
// file goes to the next free session of any daemon that may take it. A daemon
// has at most its Sessions open at once, each opened when a worker needs it and
// closed by the daemon's keeper once idle; a session the daemon did not take (its
// queue is full) is tried again after a backoff. A daemon that fails is dropped
// as a whole (its idle sessions close, its busy ones when they come back, waiting
// workers move on to the rest) and may rejoin when it answers again.
#pragma once
#include "virotrap/TClamdAddress.h"
#include "virotrap/TClamdConnection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TClamdDaemon {
    using TClock = std::chrono::steady_clock;

    TClamdAddress Address;
    std::string Version;    // the daemon's VERSION reply; guarded by the pool's mutex
    unsigned Sessions = 1;  // how many sessions may be open at once
    // The smallest stream size the daemon refused (its StreamMaxLength lies below).
    std::atomic<uint64_t> RefusedSize{UINT64_MAX};
    // When it last answered anything, on any connection (steady clock).
    std::atomic<TClock::rep> LastAnswer{0};
    // Guarded by the pool's mutex.
    bool Alive = false;
    unsigned ErrorsInARow = 0;

    void Answered() { LastAnswer = TClock::now().time_since_epoch().count(); }
    TClock::time_point LastAnswerTime() const { return TClock::time_point(TClock::duration(LastAnswer.load())); }
};

struct TClamdLink {
    size_t Daemon = 0;
    unsigned Slot = 0;  // its place among its daemon's links
    TClamdConnection Connection;
    std::chrono::steady_clock::time_point LastUsed{};
    std::chrono::steady_clock::time_point NotBefore{};  // a session not taken: tried again then
    int BackoffMs = 0;
};

class TClamdPool {
public:
    using TClock = std::chrono::steady_clock;
    enum TAcquire {
        aqLink,         // link is set
        aqNoneLeft,     // no daemon is left
        aqTooLarge,     // every daemon left refused a stream as large
        aqOnlyAvoided,  // (strict) only daemons the file is to avoid are left
    };

    // Each daemon gets maxSessions links; only its first Sessions are used.
    TClamdPool(std::vector<std::unique_ptr<TClamdDaemon>> daemons, unsigned maxSessions);

    // The next free link to a daemon that may take a stream of this size (none
    // refused one as large) and that the file need not avoid (avoid[daemon]); a
    // daemon to avoid is still taken when no other is left, unless strict. Waits
    // while all such links are busy or backing off.
    TAcquire Acquire(uint64_t size, const std::vector<bool>& avoid, bool strict, TClamdLink*& link);
    void Release(TClamdLink* link);
    // The daemon did not take the link's session: closed, and not tried before a
    // backoff (100 ms, doubling to a second).
    void NotTaken(TClamdLink* link);
    // Marks the daemon dropped; true only for the first caller, who reports it.
    bool Drop(size_t daemon);
    // Takes a dropped daemon back with what its probe found; false when alive.
    bool Rejoin(size_t daemon, const std::string& version, unsigned sessions);
    // Closes the daemon's free sessions idle for that long or more; true while
    // some of its links stay open or in use.
    bool CloseIdle(size_t daemon, std::chrono::milliseconds idle);
    bool IsAlive(size_t daemon);
    void CountError(size_t daemon, bool error, unsigned& inARow);

    TClamdDaemon& Daemon(size_t index) { return *daemons_[index]; }
    const TClamdDaemon& Daemon(size_t index) const { return *daemons_[index]; }
    size_t DaemonCount() const { return daemons_.size(); }
    // The sessions that may be open at once over all daemons, dropped ones included
    // (they may rejoin).
    unsigned SessionCount() const;
    std::string Version(size_t daemon);

private:
    bool Takes(size_t daemon, uint64_t size) const;

    std::vector<std::unique_ptr<TClamdDaemon>> daemons_;
    std::vector<std::unique_ptr<TClamdLink>> links_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::deque<TClamdLink*> free_;
    std::vector<unsigned> busy_;  // links in use, per daemon
    size_t alive_ = 0;
};
