// virotrap's engine on clamd daemons: every file is streamed (INSTREAM), so a
// daemon needs no access to the files and local and remote daemons work alike.
// The files spread over sessions to all daemons given, a few per daemon, opened
// as needed and closed when idle, so that many desktops can share a daemon with
// a small queue. A daemon that stops answering (no reply to PING, a connection
// refused or closed) is dropped with one line and its files go to another; it
// rejoins when it answers again. A file no daemon could check goes to the
// fallback engine (in-process signatures) when there is one, else it is not
// checked: never clean.
#pragma once
#include "virotrap/TClamdAddress.h"
#include "virotrap/TClamdConnection.h"
#include "virotrap/TClamdKeeper.h"
#include "virotrap/TClamdPool.h"
#include "virotrap/TClamdProbe.h"
#include "virotrap/TEngine.h"
#include "virotrap/TReportTexts.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TClamdOptions {
    std::vector<TClamdAddress> Daemons;
    TClamdTimes Times;
    // Sessions per daemon: its MaxThreads and one more, at most this many.
    unsigned MaxSessions = 4;
    int IdleCloseMs = 2000;  // a session idle this long is closed
    // A daemon that took none of our connections and answered nothing at all
    // for this long is dropped (its queue stays full, or it hangs).
    int GiveUpMs = 180000;
    unsigned ErrorsToDrop = 3;  // ERROR replies in a row that drop a daemon
    std::shared_ptr<TEngine> Fallback;
    // One line for the report per event (a daemon not answering, dropped, back).
    std::function<void(const std::string&)> Notice;
    // The daemon waited for more than a second (its address), "" once none is.
    std::function<void(const std::string&)> Waiting;
    // The language of those lines and of the reasons a file was not checked.
    const TReportTexts* Texts = &ReportTexts(false);
};

class TClamdEngine : public TEngine {
public:
    // Asks every daemon for its VERSION and thread count, all at once. Those that
    // do not answer are reported through Notice and left out (to rejoin when they
    // answer). When none answers: null (error says so), or with a fallback an
    // engine that sends it everything.
    static std::unique_ptr<TClamdEngine> Open(TClamdOptions options, std::string& error);
    ~TClamdEngine() override;

    std::string Describe() const override;
    unsigned Concurrency() const override;
    int64_t DatabaseTime() const override;
    std::unique_ptr<TEngineSession> OpenSession(std::string& reason) override;

    // For the sessions and the keepers.
    TClamdPool& Pool() { return *pool_; }
    TClamdKeeper& Keeper(size_t daemon) { return *keepers_[daemon]; }
    const TClamdOptions& Options() const { return options_; }
    const TReportTexts& Texts() const { return *options_.Texts; }
    int CancelFd() const { return cancelFd_; }
    // Reports (the first cause) and drops a daemon, once; its keeper probes it.
    // A drop for what the daemon replied (its own, or too many errors in a row)
    // is told as itself: ownReason.
    void DropDaemon(size_t daemon, const std::string& why, bool ownReason = false);
    // A connection failed (refused, closed, reset): the daemon is dropped unless
    // it answers PING on a fresh connection. True when it is still in use.
    bool ConnectionLost(size_t daemon, const std::string& why);
    // A session the daemon did not take; dropped once it answered nothing for GiveUpMs.
    void NotTaken(TClamdLink* link);
    // A dropped daemon answered its probe: back in the pool, with a line.
    bool Rejoin(size_t daemon, const TClamdProbe& probe);
    // No daemon is left for a file: told once (until one is back).
    void TellNoneLeft();
    void Waiting(size_t daemon, bool on);

private:
    TClamdEngine(TClamdOptions options, std::unique_ptr<TClamdPool> pool);
    void Notice(const std::string& line) const;
    // Notes why a connection to the daemon failed; the first cause since its
    // last answer is kept.
    std::string FirstCause(size_t daemon, const std::string& why);

    TClamdOptions options_;
    std::unique_ptr<TClamdPool> pool_;
    int cancelFd_ = -1;
    // After the pool: the keepers use it, so they go first.
    std::vector<std::unique_ptr<TClamdKeeper>> keepers_;
    std::atomic<bool> toldNoneLeft_{false};
    // Each daemon's first failure since it last answered: the cause its line gives.
    std::mutex causesLock_;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> causes_;
    std::mutex waitingLock_;
    std::vector<int> waits_;  // connections waiting long on each daemon
    std::string waitingShown_;
};
