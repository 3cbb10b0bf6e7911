// One worker's way to the daemons: each file goes to the next free session of
// any daemon, and what a daemon could not do for it decides where it goes next.
// A per-file ERROR is tried once on another daemon (or in-process); a daemon that
// died with the file in flight twice is not risked a third time; a daemon's limit
// is "not checked whole". Nothing a daemon did not check is called clean.
#pragma once
#include "virotrap/Engine.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TClamdEngine;
struct TClamdLink;

class TClamdSession : public TEngineSession {
public:
    explicit TClamdSession(TClamdEngine& engine) : engine_(engine) {}
    TVerdict Scan(const TScanFile& file) override;

private:
    // What the tries of one file so far rule out.
    struct TTries {
        std::vector<bool> Avoid;    // daemons it should not go to again
        bool Strict = false;        // after an ERROR: another daemon, never the same
        std::string ErrorText;      // that ERROR, for the line when none other checks it
        unsigned Deaths = 0;        // connections that died with it in the daemon's hands
        bool EndedADaemon = false;  // one of those daemons then answered no PING
        std::string DeathText;
    };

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
    std::unique_ptr<TEngineSession> fallback_;
    bool fallbackTried_ = false;
};
