// One daemon's keeper: a thread of its own that closes the daemon's sessions once
// they are idle (clamd counts idle sessions against its MaxQueue, so holding them
// would keep other desktops out), pings it on a fresh connection when a session
// asks whether it still lives, and, while it is dropped, probes it with a growing
// backoff so that it rejoins when it answers. Asleep when there is nothing to do.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class TClamdEngine;

class TClamdKeeper {
public:
    TClamdKeeper(TClamdEngine& engine, size_t daemon);
    ~TClamdKeeper();
    TClamdKeeper(const TClamdKeeper&) = delete;
    TClamdKeeper& operator=(const TClamdKeeper&) = delete;

    // A session to the daemon was opened: its idle time is watched from now on.
    void SessionOpened();
    // The daemon was dropped (or did not answer at the start): probe it.
    void Dropped();
    // Ends the thread; waits no longer than the operation under way takes to
    // see the engine's cancel descriptor.
    void Stop();

    // What its daemon's connections report and ask while they wait.
    void Answered();
    std::chrono::steady_clock::time_point LastAnswer() const;
    // A PING on a fresh connection, in the background; an answer counts as Answered.
    void CheckAlive();

private:
    using TClock = std::chrono::steady_clock;
    void Run();

    TClamdEngine& engine_;
    size_t daemon_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool check_ = false;    // a PING on a fresh connection is wanted
    bool ticking_ = false;  // sessions are open: look for idle ones
    bool probing_ = false;  // dropped: probe for its return
    TClock::time_point nextTick_{}, nextProbe_{};
    int backoffMs_ = 0;
    std::thread thread_;
};
