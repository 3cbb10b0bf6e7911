#include "virotrap/TClamdSession.h"

#include "virotrap/TClamdEngine.h"
#include "virotrap/TClamdReply.h"

#include <optional>
#include <vector>

namespace {
// Deaths of a daemon with one file in flight that end the file's tries.
constexpr unsigned kDeathsToGiveUp = 2;
}  // namespace

TVerdict TClamdSession::NotChecked(const std::string& reason, bool quiet) {
    TVerdict verdict;
    verdict.Kind = TVerdict::vkNotChecked;
    verdict.Reason = reason;
    verdict.Quiet = quiet;
    return verdict;
}

void TClamdSession::TFileWatch::Waiting(bool on) {
    if (!on || shown_) return;
    shown_ = true;
    engine_.Waiting(daemon_, true);
}

void TClamdSession::TFileWatch::FileDone() {
    if (!shown_) return;
    shown_ = false;
    engine_.Waiting(daemon_, false);
}

void TClamdSession::TFileWatch::Answered() { engine_.Keeper(daemon_).Answered(); }

std::chrono::steady_clock::time_point TClamdSession::TFileWatch::LastAnswer() const {
    return engine_.Keeper(daemon_).LastAnswer();
}

void TClamdSession::TFileWatch::CheckAlive() { engine_.Keeper(daemon_).CheckAlive(); }

TClamdSession::TClamdSession(TClamdEngine& engine) : engine_(engine) {
    for (size_t i = 0; i < engine_.Pool().DaemonCount(); ++i)
        watches_.push_back(std::make_unique<TFileWatch>(engine_, i));
}

TClamdSession::~TClamdSession() = default;

void TClamdSession::Prepare(TClamdLink& link) {
    TClamdConnection& c = link.Connection;
    c.SetTimes(engine_.Options().Times);
    c.SetTexts(engine_.Texts());
    c.SetWatch(watches_[link.Daemon].get());
    c.SetCancel(engine_.CancelFd());
}

TVerdict TClamdSession::Elsewhere(const TScanFile& file, const std::string& reason, bool quiet) {
    if (engine_.Options().Fallback) {
        if (!fallbackTried_) {
            fallbackTried_ = true;
            std::string why;
            fallback_ = engine_.Options().Fallback->OpenSession(why);
        }
        if (fallback_) return fallback_->Scan(file);
    }
    return NotChecked(reason, quiet);
}

TVerdict TClamdSession::Scan(const TScanFile& file) {
    TVerdict verdict = ScanOnDaemons(file);
    for (auto& watch : watches_) watch->FileDone();
    return verdict;
}

TVerdict TClamdSession::ScanOnDaemons(const TScanFile& file) {
    TClamdPool& pool = engine_.Pool();
    const TReportTexts& t = engine_.Texts();
    TTries tries;
    tries.Avoid.assign(pool.DaemonCount(), false);
    for (;;) {
        TClamdLink* link = nullptr;
        switch (pool.Acquire(file.Size, tries.Avoid, tries.Strict, link)) {
            case TClamdPool::aqLink: break;
            case TClamdPool::aqNoneLeft: engine_.TellNoneLeft(); return Elsewhere(file, t.NoDaemonLeft, true);
            case TClamdPool::aqTooLarge: return Elsewhere(file, t.TooLargeForDaemon);
            case TClamdPool::aqOnlyAvoided: return Elsewhere(file, tries.ErrorText);
        }
        Prepare(*link);
        std::optional<TVerdict> verdict = Try(file, *link, tries);
        if (verdict) return *verdict;
    }
}

bool TClamdSession::Open(TClamdLink& link) {
    TClamdConnection& c = link.Connection;
    TClamdConnection::TResult opened = c.OpenSession(engine_.Pool().Daemon(link.Daemon).Address);
    if (opened == TClamdConnection::crOk) {
        engine_.Keeper(link.Daemon).SessionOpened();
        return true;
    }
    if (opened == TClamdConnection::crNotAccepted) {
        engine_.NotTaken(&link);
        return false;
    }
    std::string why = c.Error();
    engine_.Pool().Release(&link);
    engine_.ConnectionLost(link.Daemon, why);
    return false;
}

std::optional<TVerdict> TClamdSession::Try(const TScanFile& file, TClamdLink& link, TTries& tries) {
    TClamdPool& pool = engine_.Pool();
    const TReportTexts& t = engine_.Texts();
    size_t daemon = link.Daemon;
    const TClamdAddress& address = pool.Daemon(daemon).Address;
    TClamdConnection& c = link.Connection;
    bool reused = c.IsOpen();
    if (!reused && !Open(link)) return std::nullopt;
    std::string reply;
    TClamdConnection::TResult result = c.Stream(file.Fd, reply);
    if (result == TClamdConnection::crFailed && reused) {
        // A session left idle may have been closed by the daemon: one new try.
        // When that fails too, the daemon went away, and the first failure is
        // the cause.
        std::string first = c.Error();
        bool inHand = c.StreamSent();
        TClamdConnection::TResult opened = c.OpenSession(address);
        if (opened == TClamdConnection::crNotAccepted) {
            engine_.NotTaken(&link);
            return std::nullopt;
        }
        if (opened != TClamdConnection::crOk) return Died(link, false, first, inHand, tries);
        engine_.Keeper(daemon).SessionOpened();
        result = c.Stream(file.Fd, reply);
    }
    switch (result) {
        case TClamdConnection::crOk: break;
        case TClamdConnection::crFileError: {
            TVerdict verdict;
            verdict.Kind = TVerdict::vkError;
            verdict.Reason = c.Error();
            pool.Release(&link);
            return verdict;
        }
        case TClamdConnection::crProtocol: {
            // Not its protocol: nothing it says can be trusted.
            std::string why = c.Error();
            pool.Release(&link);
            engine_.DropDaemon(daemon, why);
            tries.Avoid[daemon] = true;
            return std::nullopt;
        }
        case TClamdConnection::crTimedOut: {
            // Alive (it answered PING) but no reply in time: as an ERROR.
            std::string why = c.Error();
            c.Close();
            pool.Release(&link);
            return CouldNotCheck(file, daemon, why, tries);
        }
        case TClamdConnection::crHung:
        case TClamdConnection::crFailed:
        case TClamdConnection::crNotAccepted: {
            std::string why = c.Error();
            return Died(link, result == TClamdConnection::crHung, why, c.StreamSent(), tries);
        }
    }
    TClamdReply parsed = ParseClamdReply(reply, c.InSession() ? c.LastId() : 0);
    TVerdict verdict;
    unsigned errors = 0;
    pool.CountError(daemon, parsed.Kind == TClamdReply::rkError, errors);
    switch (parsed.Kind) {
        case TClamdReply::rkClean: verdict.Kind = TVerdict::vkClean; break;
        case TClamdReply::rkFound:
            verdict.Kind = IsHeuristicName(parsed.Name) ? TVerdict::vkHeuristic : TVerdict::vkFound;
            verdict.Name = parsed.Name;
            break;
        case TClamdReply::rkLimit:
            verdict.Kind = TVerdict::vkNotWhole;
            // Named as the in-process engine names its limits; the daemon does not tell the value.
            verdict.Reason = FillText(t.DaemonLimit, LimitReason(t, parsed.Name));
            break;
        case TClamdReply::rkTooLarge: {
            // The daemon closes the connection after refusing a stream. Another
            // daemon with a higher StreamMaxLength may take it.
            c.Close();
            std::atomic<uint64_t>& refused = pool.Daemon(daemon).RefusedSize;
            uint64_t seen = refused.load();
            while (file.Size < seen && !refused.compare_exchange_weak(seen, file.Size)) {
            }
            pool.Release(&link);
            return std::nullopt;
        }
        case TClamdReply::rkError:
            // This daemon could not check this file (a full temporary folder, say).
            c.Close();
            pool.Release(&link);
            // Files in flight on other sessions may add to the count meanwhile:
            // the line names the number that drops a daemon, whichever comes first.
            if (errors >= engine_.Options().ErrorsToDrop)
                engine_.DropDaemon(
                    daemon, FillText(t.ErrorsInARow, std::to_string(engine_.Options().ErrorsToDrop), parsed.Message),
                    true);
            return CouldNotCheck(file, daemon, parsed.Message, tries);
        case TClamdReply::rkMalformed:
            c.Close();
            pool.Release(&link);
            engine_.DropDaemon(daemon, FillText(t.UnexpectedReply, parsed.Message), true);
            tries.Avoid[daemon] = true;
            return std::nullopt;
    }
    pool.Release(&link);
    return verdict;
}

std::optional<TVerdict> TClamdSession::CouldNotCheck(const TScanFile& file, size_t daemon, const std::string& why,
                                                     TTries& tries) {
    // Once more on another daemon (or in-process), never a third time.
    tries.ErrorText = FillText(engine_.Texts().DaemonCouldNotCheck, engine_.Pool().Daemon(daemon).Address.Text, why);
    if (tries.Strict) return Elsewhere(file, tries.ErrorText);
    tries.Strict = true;
    tries.Avoid[daemon] = true;
    return std::nullopt;
}

std::optional<TVerdict> TClamdSession::Died(TClamdLink& link, bool hung, const std::string& why, bool inHand,
                                            TTries& tries) {
    TClamdPool& pool = engine_.Pool();
    size_t daemon = link.Daemon;
    pool.Release(&link);
    bool gone = hung;
    if (hung)
        engine_.DropDaemon(daemon, why);
    else
        gone = !engine_.ConnectionLost(daemon, why);
    if (!gone) {
        // Alive, but it ends connections: as an ERROR, several in a row drop it.
        unsigned errors = 0;
        pool.CountError(daemon, true, errors);
        if (errors >= engine_.Options().ErrorsToDrop)
            engine_.DropDaemon(
                daemon, FillText(engine_.Texts().ErrorsInARow, std::to_string(engine_.Options().ErrorsToDrop), why),
                true);
    }
    tries.Avoid[daemon] = true;
    if (!inHand) return std::nullopt;
    // The connection died with the file in the daemon's hands: a file that ends
    // daemons is not risked on a third one.
    tries.EndedADaemon = tries.EndedADaemon || gone;
    tries.DeathText = FillText(engine_.Texts().DaemonCouldNotCheck, pool.Daemon(daemon).Address.Text, why);
    if (++tries.Deaths < kDeathsToGiveUp) return std::nullopt;
    return NotChecked(tries.EndedADaemon ? engine_.Texts().EndedADaemon : tries.DeathText);
}
