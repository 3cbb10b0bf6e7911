// virotrap's engine on clamd daemons: every file is streamed (INSTREAM), so a
// daemon needs no access to the files and local and remote daemons work alike.
// The files spread over a pool of connections to all daemons given; a daemon
// that fails is dropped with one notice and its file goes to another, as does a
// file over a daemon's StreamMaxLength. A file no daemon could check goes to the
// fallback engine (in-process signatures) when there is one, else it is not
// checked: never clean.
#pragma once
#include "virotrap/ClamdAddress.h"
#include "virotrap/ClamdPool.h"
#include "virotrap/Engine.h"
#include "virotrap/ReportTexts.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TClamdOptions {
    std::vector<TClamdAddress> Daemons;
    int ConnectTimeoutMs = 5000;
    // A scan's reply; the daemon's own MaxScanTime is 120 s by default.
    int ReplyTimeoutMs = 180000;
    // Connections per daemon: its MaxThreads and one more, at most this many.
    unsigned MaxConnectionsPerDaemon = 16;
    std::shared_ptr<TEngine> Fallback;
    // One line for the report per event (a daemon not answering or dropped).
    std::function<void(const std::string&)> Notice;
    // The language of those lines and of the reasons a file was not checked.
    const TReportTexts* Texts = &ReportTexts(false);
};

class TClamdEngine : public TEngine {
public:
    // Asks every daemon for its VERSION and thread count, all at once. Those that
    // do not answer are reported through Notice and left out. When none answers:
    // null (error says so), or with a fallback an engine that sends it everything.
    static std::unique_ptr<TClamdEngine> Open(TClamdOptions options, std::string& error);

    std::string Describe() const override;
    unsigned Concurrency() const override;
    int64_t DatabaseTime() const override;
    std::unique_ptr<TEngineSession> OpenSession(std::string& reason) override;

    // Reports and drops a daemon (once); for the sessions.
    void DropDaemon(size_t daemon, const std::string& why);
    TClamdPool& Pool() { return *pool_; }
    const TClamdOptions& Options() const { return options_; }

private:
    TClamdEngine(TClamdOptions options, std::unique_ptr<TClamdPool> pool);

    TClamdOptions options_;
    std::unique_ptr<TClamdPool> pool_;
};

// When the signatures of a VERSION reply were published (seconds since the
// epoch, UTC); 0 when the reply carries no date.
int64_t ClamdVersionTime(const std::string& version);

// True when a daemon answers PING at the address within the timeout.
bool ClamdAnswersPing(const TClamdAddress& address, int timeoutMs);
