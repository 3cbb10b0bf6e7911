/*
 * Spreads scanning over several clamd daemons and keeps track of which of them are usable. Open
 * probes them all in parallel, builds the pool from the answers and fails only when none answered
 * and there is no fallback. From then on failures come in through ConnectionLost, NotTaken and
 * DropDaemon, which take a daemon out of the pool and hand it to its keeper, and Rejoin puts it
 * back. Vectors indexed by daemon number (pool, keepers, causes, waits) share the order of
 * options.Daemons. Causes and wait counts each have their own mutex, and cancelFd_ ends the waits
 * at shutdown.
 */
#include "virotrap/TClamdEngine.h"

#include "virotrap/TClamdSession.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

// The day in UTC, so the same database gives the same text in any time zone: 86400 becomes
// "1970-01-02".
std::string Date(int64_t t) {
    char buf[32];
    time_t tt = static_cast<time_t>(t);
    struct tm tm;
    gmtime_r(&tt, &tm);
    strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// "database 27496 of 2026-12-22", or that it has no number.
std::string DatabaseText(const TClamdVersion& v, const TReportTexts& t) {
    if (v.Database.empty() || v.Database == "0") return t.NoDatabaseVersion;
    std::string text = FillText(t.DatabaseVersion, v.Database);
    // A zero Published means the time is unknown, so the date is left off rather than shown as
    // 1970.
    if (v.Published) text += FillText(t.DatabaseDate, Date(v.Published));
    return text;
}

// Probes every daemon at once. One that did not take the connection is asked
// again with a backoff, showing that it is waited for, until one daemon
// answered and the accept time is over, or until GiveUpMs.
std::vector<TClamdProbe> ProbeAll(const TClamdOptions& options) {
    std::vector<TClamdProbe> probes(options.Daemons.size());
    std::mutex lock;
    std::condition_variable changed;
    bool answered = false;
    int waiting = 0;
    auto start = TClock::now();
    {
        // The inner block ends the vector's life, and with it joins every thread, before probes is
        // returned; lock, changed and answered are declared outside it and so outlive the threads.
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < probes.size(); ++i)
            threads.emplace_back([&, i] {
                int backoffMs = 100;
                bool shown = false;
                for (;;) {
                    TClamdProbe probe = ProbeClamd(options.Daemons[i], options.Times, options.MaxSessions,
                                                   *options.Texts);
                    // Taken only after the probe, so the probes run side by side. From here on the
                    // lock guards answered, waiting and the calls to options.Waiting.
                    std::unique_lock hold(lock);
                    auto spent = TClock::now() - start;
                    // With AcceptMs at 2000, a daemon that has not taken the connection at 500 ms
                    // is asked again even if another has answered; at 2000 ms its last result
                    // stands.
                    bool over = answered && spent >= std::chrono::milliseconds(options.Times.AcceptMs);
                    if (probe.Kind != TClamdProbe::pbNotTaken || over ||
                        spent >= std::chrono::milliseconds(options.GiveUpMs)) {
                        if (probe.Kind == TClamdProbe::pbAnswered) answered = true;
                        probes[i] = probe;
                        // Only a thread that counted itself in waiting may count itself out, hence
                        // shown is tested first. The last one out clears the progress line.
                        if (shown && --waiting == 0 && options.Waiting) options.Waiting("");
                        changed.notify_all();
                        return;
                    }
                    if (!shown && options.Waiting) {
                        shown = true;
                        ++waiting;
                        options.Waiting(options.Daemons[i].Text);
                    }
                    changed.wait_for(hold, std::chrono::milliseconds(backoffMs), [&] { return answered; });
                    backoffMs = std::min(backoffMs * 2, 1000);
                }
            });
    }
    return probes;
}

}  // namespace

TClamdEngine::TClamdEngine(TClamdOptions options, std::unique_ptr<TClamdPool> pool)
    : options_(std::move(options)), pool_(std::move(pool)) {
    cancelFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    waits_.assign(pool_->DaemonCount(), 0);
    causes_.resize(pool_->DaemonCount());
    // All keepers are created before any is told of a dropped daemon, so nothing a keeper sets
    // going meets a vector that is still growing.
    for (size_t i = 0; i < pool_->DaemonCount(); ++i) keepers_.push_back(std::make_unique<TClamdKeeper>(*this, i));
    for (size_t i = 0; i < pool_->DaemonCount(); ++i)
        if (!pool_->IsAlive(i)) keepers_[i]->Dropped();
}

TClamdEngine::~TClamdEngine() {
    // Every wait of every connection ends at once; then the keepers stop.
    if (cancelFd_ >= 0) {
        uint64_t one = 1;
        // An eventfd stays readable until it is read, so this one write wakes all the waits
        // polling it, and later ones too.
        ssize_t n = write(cancelFd_, &one, sizeof one);
        (void)n;
    }
    // Every keeper is stopped before the first is destroyed, and the descriptor is closed last
    // because waits may still be polling it.
    for (auto& keeper : keepers_) keeper->Stop();
    keepers_.clear();
    if (cancelFd_ >= 0) close(cancelFd_);
}

std::unique_ptr<TClamdEngine> TClamdEngine::Open(TClamdOptions options, std::string& error) {
    std::vector<TClamdProbe> probes = ProbeAll(options);
    std::vector<std::unique_ptr<TClamdDaemon>> daemons;
    bool any = false;
    for (size_t i = 0; i < probes.size(); ++i) {
        auto d = std::make_unique<TClamdDaemon>();
        d->Address = options.Daemons[i];
        d->Sessions = std::max(1u, options.MaxSessions);
        // Done for daemons that did not answer as well, so that the silence NotTaken measures has
        // a starting point.
        d->Answered();
        if (probes[i].Kind == TClamdProbe::pbAnswered) {
            d->Alive = any = true;
            d->Version = probes[i].Version;
            d->Sessions = probes[i].Sessions;
        } else if (options.Notice) {
            options.Notice(FillText(options.Texts->DaemonNotUsed, d->Address.Text, probes[i].Error));
        }
        daemons.push_back(std::move(d));
    }
    if (!any && !options.Fallback) {
        std::string addresses;
        for (const auto& d : daemons) addresses += (addresses.empty() ? "" : ", ") + d->Address.Text;
        error = FillText(options.Texts->NoDaemon, addresses);
        return nullptr;
    }
    auto pool = std::make_unique<TClamdPool>(std::move(daemons), options.MaxSessions);
    // The constructor is private, so make_unique cannot reach it. options is moved only here,
    // after its last use above.
    return std::unique_ptr<TClamdEngine>(new TClamdEngine(std::move(options), std::move(pool)));
}

std::string TClamdEngine::Describe() const {
    const TReportTexts& t = Texts();
    std::string text, databases;
    std::vector<std::string> seen;
    for (size_t i = 0; i < pool_->DaemonCount(); ++i) {
        if (!pool_->IsAlive(i)) continue;
        const TClamdDaemon& d = pool_->Daemon(i);
        TClamdVersion v = ParseClamdVersion(pool_->Version(i));
        std::string database = DatabaseText(v, t);
        std::string engine = v.Engine + (v.Database.empty() ? "" : " (" + database + ")");
        text += (text.empty() ? "" : "; ") + FillText(t.DaemonAt, engine, d.Address.Text);
        databases += (databases.empty() ? "" : "; ") + FillText(t.DatabaseAt, database, d.Address.Text);
        // Compares the displayed text, number and date together: daemons at 27496, 27496 and 27495
        // leave two entries, which is enough for the warning below.
        if (std::find(seen.begin(), seen.end(), database) == seen.end()) seen.push_back(database);
    }
    if (options_.Fallback) text += (text.empty() ? "" : "; ") + options_.Fallback->Describe();
    // Daemons with other signatures give other results for the same file: said
    // once, on a line of its own, and the scan goes on.
    if (seen.size() > 1) text += "\n" + FillText(t.DaemonsDiffer, databases);
    return text;
}

unsigned TClamdEngine::Concurrency() const {
    unsigned sessions = pool_->SessionCount();
    bool anyAlive = false;
    for (size_t i = 0; i < pool_->DaemonCount() && !anyAlive; ++i) anyAlive = pool_->IsAlive(i);
    // With no daemon alive the fallback does the work, so its concurrency counts too.
    if (!anyAlive && options_.Fallback) return std::max(sessions, options_.Fallback->Concurrency());
    return std::max(1u, sessions);
}

int64_t TClamdEngine::DatabaseTime() const {
    if (options_.Fallback) return options_.Fallback->DatabaseTime();
    // The oldest of the daemons' signature sets counts.
    int64_t oldest = 0;
    for (size_t i = 0; i < pool_->DaemonCount(); ++i) {
        int64_t t = ClamdVersionTime(pool_->Version(i));
        // Zero stands for an unknown time and is skipped, or it would always win as the oldest;
        // the result is zero only if no daemon has a time.
        if (t && (!oldest || t < oldest)) oldest = t;
    }
    return oldest;
}

std::unique_ptr<TEngineSession> TClamdEngine::OpenSession(std::string&) {
    return std::make_unique<TClamdSession>(*this);
}

void TClamdEngine::Notice(const std::string& line) const {
    if (options_.Notice) options_.Notice(line);
}

std::string TClamdEngine::FirstCause(size_t daemon, const std::string& why) {
    std::lock_guard lock(causesLock_);
    auto& [when, cause] = causes_[daemon];
    // A cause noted before the daemon's last answer belongs to an earlier trouble and is replaced.
    // "Closed" at 10 s then "refused" at 11 s returns "closed" both times; after an answer at 20
    // s, the next failure is noted afresh.
    if (cause.empty() || when < pool_->Daemon(daemon).LastAnswerTime()) {
        when = TClock::now();
        cause = why;
    }
    return cause;
}

void TClamdEngine::DropDaemon(size_t daemon, const std::string& why, bool ownReason) {
    // Workers that met the failure one after another report it alike: the line
    // gives the first (a connection closed), not what followed (a refused reconnect).
    std::string cause = ownReason ? why : FirstCause(daemon, why);
    // Of several workers dropping the same daemon, only the one whose Drop succeeds goes on, which
    // gives one line. The keeper is told after that line, so its "back" line cannot come first.
    if (!pool_->Drop(daemon)) return;
    Notice(FillText(Texts().DaemonDropped, pool_->Daemon(daemon).Address.Text, cause));
    keepers_[daemon]->Dropped();
}

bool TClamdEngine::ConnectionLost(size_t daemon, const std::string& why) {
    if (!pool_->IsAlive(daemon)) return false;
    // Noted before the PING, which may take a while, so that the earliest failure is kept. If the
    // PING is answered, Answered makes this cause outdated.
    FirstCause(daemon, why);
    if (ClamdAnswersPing(pool_->Daemon(daemon).Address, options_.Times.PingMs, cancelFd_)) {
        pool_->Daemon(daemon).Answered();
        return true;
    }
    DropDaemon(daemon, why);
    return false;
}

void TClamdEngine::NotTaken(TClamdLink* link) {
    // Read before the link is handed to the pool; the link is not touched after that.
    size_t daemon = link->Daemon;
    pool_->NotTaken(link);
    auto silent = TClock::now() - pool_->Daemon(daemon).LastAnswerTime();
    if (silent >= std::chrono::milliseconds(options_.GiveUpMs)) {
        DropDaemon(daemon, FillText(Texts().NoReplyWithin, ClamdDuration(options_.GiveUpMs)));
    }
}

bool TClamdEngine::Rejoin(size_t daemon, const TClamdProbe& probe) {
    if (!pool_->Rejoin(daemon, probe.Version, probe.Sessions)) return false;
    // Lets TellNoneLeft speak again should all daemons be lost another time.
    toldNoneLeft_ = false;
    const TClamdDaemon& d = pool_->Daemon(daemon);
    TClamdVersion v = ParseClamdVersion(probe.Version);
    std::string engine = v.Engine + (v.Database.empty() ? "" : " (" + DatabaseText(v, Texts()) + ")");
    Notice(FillText(Texts().DaemonBack, d.Address.Text, engine));
    return true;
}

void TClamdEngine::TellNoneLeft() {
    // The exchange is atomic, so of several threads arriving together just one sees false and
    // reports.
    if (toldNoneLeft_.exchange(true)) return;
    Notice(options_.Fallback ? Texts().FallbackInProcess : Texts().NoDaemonLeftLine);
}

void TClamdEngine::Waiting(size_t daemon, bool on) {
    std::lock_guard lock(waitingLock_);
    // A count, not a flag, as several connections can wait on one daemon; each true needs its
    // matching false.
    waits_[daemon] += on ? 1 : -1;
    std::string shown;
    for (size_t i = 0; i < waits_.size() && shown.empty(); ++i)
        if (waits_[i] > 0) shown = pool_->Daemon(i).Address.Text;
    if (shown == waitingShown_) return;
    waitingShown_ = shown;
    // Called with the lock held, so the progress line gets the changes in the order they happened.
    // With counts 0, 2, 1 the second daemon is shown until both its waits end, then the third.
    if (options_.Waiting) options_.Waiting(shown);
}
