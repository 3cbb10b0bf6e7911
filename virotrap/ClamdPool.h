// The connections to all daemons virotrap was given, shared by its workers:
// each file goes to the next free connection, whichever daemon it belongs to.
// A daemon that fails is dropped as a whole: its idle connections close, its
// busy ones close when they come back, and waiting workers move on to the rest.
#pragma once
#include "virotrap/ClamdAddress.h"
#include "virotrap/ClamdConnection.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TClamdDaemon {
    TClamdAddress Address;
    std::string Version;       // the daemon's VERSION reply
    unsigned Connections = 1;  // how many connections the pool keeps to it
    // The smallest stream size the daemon refused (its StreamMaxLength lies below).
    std::atomic<uint64_t> RefusedSize{UINT64_MAX};
    bool Alive = true;  // guarded by the pool's mutex
};

struct TClamdLink {
    size_t Daemon = 0;
    TClamdConnection Connection;
};

class TClamdPool {
public:
    explicit TClamdPool(std::vector<std::unique_ptr<TClamdDaemon>> daemons);

    // The next free connection to a daemon that may take a stream of this size
    // (none refused one as large); waits while all such are busy. Null when no
    // daemon is left, or (tooLarge set) when every one left refused as large.
    TClamdLink* Acquire(uint64_t size, bool& tooLarge);
    void Release(TClamdLink* link);
    // Marks the daemon dropped; true only for the first caller, who reports it.
    bool Drop(size_t daemon);

    TClamdDaemon& Daemon(size_t index) { return *daemons_[index]; }
    const TClamdDaemon& Daemon(size_t index) const { return *daemons_[index]; }
    size_t DaemonCount() const { return daemons_.size(); }
    unsigned LinkCount() const { return static_cast<unsigned>(links_.size()); }

private:
    std::vector<std::unique_ptr<TClamdDaemon>> daemons_;
    std::vector<std::unique_ptr<TClamdLink>> links_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::deque<TClamdLink*> free_;
    size_t alive_ = 0;
};
