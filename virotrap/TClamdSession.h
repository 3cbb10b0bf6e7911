// One worker's way to the daemons: each file goes to the next free session of
// any daemon, and what a daemon could not do for it decides where it goes next.
// A per-file ERROR is tried once on another daemon (or in-process); a daemon that
// died with the file in flight twice is not risked a third time; a daemon's limit
// is "not checked whole". Nothing a daemon did not check is called clean.
#pragma once
#include "virotrap/TClamdConnection.h"
#include "virotrap/TEngine.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TClamdEngine;
struct TClamdLink;

class TClamdSession : public TEngineSession {
public:
    explicit TClamdSession(TClamdEngine& engine);
    ~TClamdSession() override;
    TVerdict Scan(const TScanFile& file) override;

private:
    // A connection's watch, as its daemon's keeper, except that a wait shown on
    // the progress line stays shown until the file has its verdict: the pauses
    // between a session's tries are part of the file's wait.
    class TFileWatch : public TClamdConnection::TWatch {
    public:
        TFileWatch(TClamdEngine& engine, size_t daemon) : engine_(engine), daemon_(daemon) {}
        void Waiting(bool on) override;
        void Answered() override;
        std::chrono::steady_clock::time_point LastAnswer() const override;
        void CheckAlive() override;
        void FileDone();

    private:
        TClamdEngine& engine_;
        size_t daemon_;
        bool shown_ = false;
    };

    // What the tries of one file so far rule out.
    struct TTries {
        std::vector<bool> Avoid;    // daemons it should not go to again
        bool Strict = false;        // after an ERROR: another daemon, never the same
        std::string ErrorText;      // that ERROR, for the line when none other checks it
        unsigned Deaths = 0;        // connections that died with it in the daemon's hands
        bool EndedADaemon = false;  // one of those daemons then answered no PING
        std::string DeathText;
    };

    TVerdict ScanOnDaemons(const TScanFile& file);
    // The file on the link's daemon: its verdict, or nothing when it is to go
    // to another link. The link is released either way.
    std::optional<TVerdict> Try(const TScanFile& file, TClamdLink& link, TTries& tries);
    // Opens the link's session; false (the link handed back) when it must not be used.
    bool Open(TClamdLink& link);
    std::optional<TVerdict> CouldNotCheck(const TScanFile& file, size_t daemon, const std::string& why, TTries& tries);
    std::optional<TVerdict> Died(TClamdLink& link, bool hung, const std::string& why, bool inHand, TTries& tries);
    // The file as the in-process engine sees it, when there is one; else not
    // checked for the reason given.
    TVerdict Elsewhere(const TScanFile& file, const std::string& reason, bool quiet = false);
    // Never to the in-process engine: a file that ended two daemons might end it too.
    static TVerdict NotChecked(const std::string& reason, bool quiet = false);
    void Prepare(TClamdLink& link);

    TClamdEngine& engine_;
    std::vector<std::unique_ptr<TFileWatch>> watches_;  // one per daemon
    std::unique_ptr<TEngineSession> fallback_;
    bool fallbackTried_ = false;
};
