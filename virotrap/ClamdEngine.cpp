/*
 * Scans files through clamd: Open probes the daemons in parallel and builds a pool from those that
 * answered; sessions borrow a link from it, stream a file and turn the reply into a verdict. A
 * pass of Scan's loop that gives no verdict leaves one daemon fewer to choose from for that file,
 * by dropping it or by noting the size it refused, so the loop ends. Sessions share the engine's
 * pool and options through a plain reference, so the engine must outlive them.
 */
#include "virotrap/ClamdEngine.h"

#include "virotrap/ClamdReply.h"

#include <algorithm>
#include <ctime>
#include <thread>

namespace {

// Without a thread count from STATS, a few connections keep a daemon busy.
constexpr unsigned kDefaultConnections = 4;

// "THREADS: live 1  idle 0 max 10 idle-timeout 30" -> 10; 0 when absent.
unsigned MaxThreadsFromStats(const std::string& stats) {
    size_t line = stats.find("THREADS:");
    if (line == std::string::npos) return 0;
    size_t max = stats.find(" max ", line);
    size_t eol = stats.find('\n', line);
    // A " max " found after the newline belongs to another line of the reply and yields 0.
    if (max == std::string::npos || (eol != std::string::npos && max > eol)) return 0;
    unsigned value = 0;
    // The 5 skips " max ". The cap keeps a long run of digits from wrapping: at most 100000 * 10 +
    // 9 is computed before it is cut back.
    for (size_t i = max + 5; i < stats.size() && stats[i] >= '0' && stats[i] <= '9'; ++i)
        value = std::min(value * 10 + static_cast<unsigned>(stats[i] - '0'), 100000u);
    return value;
}

// Asks on a connection of its own and outside a session, so the reply carries no ID prefix.
bool AskOne(const TClamdAddress& address, const std::string& command, int connectMs, int replyMs, std::string& reply,
            std::string& error, const TReportTexts& texts = ReportTexts(false)) {
    TClamdConnection connection;
    connection.SetReplyTimeout(replyMs);
    connection.SetTexts(texts);
    if (!connection.Connect(address, connectMs)) {
        error = connection.Error();
        return false;
    }
    if (connection.Command(command, reply) != TClamdConnection::crOk) {
        error = connection.Error();
        return false;
    }
    return true;
}

// Fills in what the pool needs to know of one daemon; false with error set.
bool Probe(TClamdDaemon& daemon, const TClamdOptions& options, std::string& error) {
    int replyMs = std::min(options.ReplyTimeoutMs, 10000);
    std::string version, stats;
    if (!AskOne(daemon.Address, "VERSION", options.ConnectTimeoutMs, replyMs, version, error, *options.Texts))
        return false;
    if (version.compare(0, 7, "ClamAV ") != 0) {
        error = FillText(options.Texts->UnexpectedReply, ClamdPrintable(version));
        return false;
    }
    daemon.Version = ClamdPrintable(version);
    // STATS is optional: when it fails, the daemon is still used with the default number of
    // connections.
    unsigned threads = 0;
    if (AskOne(daemon.Address, "STATS", options.ConnectTimeoutMs, replyMs, stats, error))
        threads = MaxThreadsFromStats(stats);
    // One connection more than the daemon has threads: while a thread scans, the
    // next stream is already on its way (a third more rate at MaxThreads 2).
    daemon.Connections = threads ? threads + 1 : kDefaultConnections;
    // With 10 threads, 11 connections are kept under a limit of 16; with 20 threads, 21 is cut to
    // 16. A limit of 0 is raised to 1, as std::clamp needs an upper bound not below the lower one.
    daemon.Connections = std::clamp(daemon.Connections, 1u, std::max(1u, options.MaxConnectionsPerDaemon));
    return true;
}

class TClamdSession : public TEngineSession {
public:
    explicit TClamdSession(TClamdEngine& engine) : engine_(engine) {}
    TVerdict Scan(const TScanFile& file) override;

private:
    bool OpenLink(TClamdLink& link);
    TVerdict NotChecked(const TScanFile& file, const std::string& reason);
    const TReportTexts& Texts() const { return *engine_.Options().Texts; }

    TClamdEngine& engine_;
    std::unique_ptr<TEngineSession> fallback_;
    // Set at the first attempt, so a fallback that fails to open is not tried again for each file.
    bool fallbackTried_ = false;
};

bool TClamdSession::OpenLink(TClamdLink& link) {
    const TClamdOptions& options = engine_.Options();
    TClamdConnection& c = link.Connection;
    c.SetReplyTimeout(options.ReplyTimeoutMs);
    c.SetTexts(*options.Texts);
    return c.Connect(engine_.Pool().Daemon(link.Daemon).Address, options.ConnectTimeoutMs) && c.StartSession();
}

// The fallback's verdict is returned as it is; the reason is used only when there is no fallback
// session.
TVerdict TClamdSession::NotChecked(const TScanFile& file, const std::string& reason) {
    if (engine_.Options().Fallback) {
        if (!fallbackTried_) {
            fallbackTried_ = true;
            std::string why;
            fallback_ = engine_.Options().Fallback->OpenSession(why);
        }
        if (fallback_) return fallback_->Scan(file);
    }
    TVerdict verdict;
    verdict.Kind = TVerdict::vkNotChecked;
    verdict.Reason = reason;
    return verdict;
}

TVerdict TClamdSession::Scan(const TScanFile& file) {
    TClamdPool& pool = engine_.Pool();
    for (;;) {
        bool tooLarge = false;
        TClamdLink* link = pool.Acquire(file.Size, tooLarge);
        if (!link) return NotChecked(file, tooLarge ? Texts().TooLargeForDaemon : Texts().NoDaemonLeft);
        TClamdDaemon& daemon = pool.Daemon(link->Daemon);
        TClamdConnection& c = link->Connection;
        // A daemon that failed is dropped; its connections close as they come back.
        auto drop = [&](const std::string& why) {
            // Dropping comes before releasing: Release then finds the daemon not alive and closes
            // the link instead of handing it to another worker. The reason may refer to the
            // connection's own error text, so it is also used while the link is still held.
            engine_.DropDaemon(link->Daemon, why);
            pool.Release(link);
        };
        // Remembered before opening: a failure on a connection opened just now cannot come from
        // idling and gets no second try.
        bool fresh = !c.IsOpen();
        if (fresh && !OpenLink(*link)) {
            drop(c.Error());
            continue;
        }
        std::string reply;
        TClamdConnection::TResult result = c.Stream(file.Fd, reply);
        if (result == TClamdConnection::crFailed && !fresh) {
            // A session left idle may have been closed by the daemon: one new try.
            if (!OpenLink(*link)) {
                drop(c.Error());
                continue;
            }
            result = c.Stream(file.Fd, reply);
        }
        if (result == TClamdConnection::crFileError) {
            // Copied before the release, after which another worker may use the connection and
            // change the text. Neither another daemon nor the fallback is tried, since it is the
            // file that could not be read.
            std::string why = c.Error();
            pool.Release(link);
            TVerdict verdict;
            verdict.Reason = why;
            return verdict;
        }
        if (result != TClamdConnection::crOk) {
            drop(c.Error());
            continue;
        }
        TClamdReply parsed = ParseClamdReply(reply, c.InSession() ? c.LastId() : 0);
        TVerdict verdict;
        switch (parsed.Kind) {
            case TClamdReply::rkClean:
                pool.Release(link);
                verdict.Kind = TVerdict::vkClean;
                return verdict;
            case TClamdReply::rkFound:
                pool.Release(link);
                verdict.Kind = IsHeuristicName(parsed.Name) ? TVerdict::vkHeuristic : TVerdict::vkFound;
                verdict.Name = parsed.Name;
                return verdict;
            case TClamdReply::rkTooLarge: {
                // The daemon closes the connection after refusing a stream. Another
                // daemon with a higher StreamMaxLength may take it.
                c.Close();
                // The limit is only ever lowered, even when several workers are refused at once: a
                // failed exchange reloads the current value and compares again. With 500 stored, a
                // refused 300 makes it 300, while a refused 700 leaves it. This must precede the
                // release, so that woken workers see the new limit.
                uint64_t seen = daemon.RefusedSize.load();
                while (file.Size < seen && !daemon.RefusedSize.compare_exchange_weak(seen, file.Size)) {
                }
                pool.Release(link);
                continue;
            }
            case TClamdReply::rkError:
                // The daemon stays in the pool, as the error concerns this file; the link's next
                // user opens a new session.
                c.Close();
                pool.Release(link);
                return NotChecked(file, FillText(Texts().DaemonCouldNotCheck, daemon.Address.Text, parsed.Message));
            case TClamdReply::rkMalformed: drop(FillText(Texts().UnexpectedReply, parsed.Message)); continue;
        }
    }
}

}  // namespace

TClamdEngine::TClamdEngine(TClamdOptions options, std::unique_ptr<TClamdPool> pool)
    : options_(std::move(options)), pool_(std::move(pool)) {}

std::unique_ptr<TClamdEngine> TClamdEngine::Open(TClamdOptions options, std::string& error) {
    std::vector<std::unique_ptr<TClamdDaemon>> daemons;
    std::vector<std::string> errors(options.Daemons.size());
    for (const TClamdAddress& address : options.Daemons) {
        daemons.push_back(std::make_unique<TClamdDaemon>());
        daemons.back()->Address = address;
    }
    {
        // Each probe writes only its own daemon and error slot, both allocated beforehand, so no
        // lock is needed. The threads join at the end of this block, and the results must not be
        // read earlier.
        std::vector<std::jthread> probes;
        for (size_t i = 0; i < daemons.size(); ++i)
            probes.emplace_back([&, i] { daemons[i]->Alive = Probe(*daemons[i], options, errors[i]); });
    }
    // The pool numbers only the daemons that answered, so its indexes need not match those of
    // options.Daemons.
    std::vector<std::unique_ptr<TClamdDaemon>> alive;
    for (size_t i = 0; i < daemons.size(); ++i) {
        if (daemons[i]->Alive) {
            alive.push_back(std::move(daemons[i]));
        } else if (options.Notice) {
            options.Notice(FillText(options.Texts->DaemonNotUsed, daemons[i]->Address.Text, errors[i]));
        }
    }
    if (alive.empty() && !options.Fallback) {
        std::string addresses;
        // With no daemon alive nothing was moved out of the list, so every pointer in it is still
        // set.
        for (const auto& d : daemons) addresses += (addresses.empty() ? "" : ", ") + d->Address.Text;
        error = FillText(options.Texts->NoDaemon, addresses);
        return nullptr;
    }
    auto pool = std::make_unique<TClamdPool>(std::move(alive));
    return std::unique_ptr<TClamdEngine>(new TClamdEngine(std::move(options), std::move(pool)));
}

std::string TClamdEngine::Describe() const {
    std::string text;
    for (size_t i = 0; i < pool_->DaemonCount(); ++i) {
        const TClamdDaemon& d = pool_->Daemon(i);
        text += (i ? "; " : "") + FillText(options_.Texts->DaemonAt, d.Version, d.Address.Text);
    }
    if (options_.Fallback) text += (text.empty() ? "" : "; ") + options_.Fallback->Describe();
    return text;
}

// Zero links means that no daemon answered in Open, which it accepts only with a fallback, so the
// pointer is set. The number does not fall when daemons are dropped later.
unsigned TClamdEngine::Concurrency() const {
    unsigned links = pool_->LinkCount();
    return links ? links : options_.Fallback->Concurrency();
}

int64_t TClamdEngine::DatabaseTime() const {
    if (options_.Fallback) return options_.Fallback->DatabaseTime();
    // The oldest of the daemons' signature sets counts.
    int64_t oldest = 0;
    for (size_t i = 0; i < pool_->DaemonCount(); ++i) {
        int64_t t = ClamdVersionTime(pool_->Daemon(i).Version);
        // Versions without a readable date give 0 and are passed over: 200, 0 and 150 yield 150.
        if (t && (!oldest || t < oldest)) oldest = t;
    }
    return oldest;
}

std::unique_ptr<TEngineSession> TClamdEngine::OpenSession(std::string&) {
    return std::make_unique<TClamdSession>(*this);
}

void TClamdEngine::DropDaemon(size_t daemon, const std::string& why) {
    // Drop is true for one caller only, so workers failing together on a daemon cause a single
    // notice, sent outside the pool's lock.
    if (pool_->Drop(daemon) && options_.Notice)
        options_.Notice(FillText(options_.Texts->DaemonDropped, pool_->Daemon(daemon).Address.Text, why));
}

int64_t ClamdVersionTime(const std::string& version) {
    // "ClamAV 1.4.6/27496/Tue Dec 22 09:30:51 2026": the date after the second slash.
    size_t first = version.find('/');
    size_t second = first == std::string::npos ? first : version.find('/', first + 1);
    if (second == std::string::npos) return 0;
    tm when{};
    const char* end = strptime(version.c_str() + second + 1, "%a %b %d %H:%M:%S %Y", &when);
    // Text left over after the year also counts as no date.
    if (!end || *end != '\0') return 0;
    // timegm reads the fields as UTC; mktime would shift them by the local time zone.
    return static_cast<int64_t>(timegm(&when));
}

// Connecting and replying each get the full timeout, so 1000 ms can become about two seconds.
bool ClamdAnswersPing(const TClamdAddress& address, int timeoutMs) {
    std::string reply, error;
    return AskOne(address, "PING", timeoutMs, timeoutMs, reply, error) && reply == "PONG";
}
