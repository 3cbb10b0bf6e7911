/*
 * Hands out a fixed set of links, made once in the constructor, to workers that each hold one for
 * the length of a try. A link is either in free_ or owned by one worker, who uses its connection
 * without the mutex and gives it back through Release or NotTaken. For that reason Drop, Rejoin
 * and CloseIdle touch free links only, and Release closes a link whose daemon was dropped
 * meanwhile. Whatever may let a waiter proceed signals freed_, and Acquire then judges everything
 * anew.
 */
#include "virotrap/TClamdPool.h"

#include <algorithm>
#include <random>

namespace {
constexpr int kFirstBackoffMs = 100;
constexpr int kLongestBackoffMs = 1000;
}  // namespace

TClamdPool::TClamdPool(std::vector<std::unique_ptr<TClamdDaemon>> daemons, unsigned maxSessions)
    : daemons_(std::move(daemons)) {
    // Interleaved, so that the first files already spread over every daemon.
    maxSessions = std::max(1u, maxSessions);
    // With two daemons and three slots, free_ starts as daemon 0 slot 0, daemon 1 slot 0, daemon 0
    // slot 1, and so on.
    for (unsigned slot = 0; slot < maxSessions; ++slot)
        for (size_t i = 0; i < daemons_.size(); ++i) {
            links_.push_back(std::make_unique<TClamdLink>());
            links_.back()->Daemon = i;
            links_.back()->Slot = slot;
            free_.push_back(links_.back().get());
        }
    for (auto& d : daemons_) alive_ += d->Alive ? 1 : 0;
    busy_.assign(daemons_.size(), 0);
}

// The caller holds mutex_, which guards Alive; RefusedSize is atomic because sessions lower it
// without the mutex. A stream as large as the refused one is turned away, one byte less is still
// tried.
bool TClamdPool::Takes(size_t daemon, uint64_t size) const {
    return daemons_[daemon]->Alive && size < daemons_[daemon]->RefusedSize.load();
}

// First decides from the daemons alone whether waiting makes sense, then looks for a link. While a
// daemon that need not be avoided could take the file, the links of avoided ones are passed over,
// even if this means waiting for a busy one. Links are taken near the front and returned at the
// back, so the load rotates.
TClamdPool::TAcquire TClamdPool::Acquire(uint64_t size, const std::vector<bool>& avoid, bool strict,
                                         TClamdLink*& link) {
    link = nullptr;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (alive_ == 0) return aqNoneLeft;
        bool any = false, anyNotAvoided = false;
        for (size_t i = 0; i < daemons_.size(); ++i)
            if (Takes(i, size)) {
                any = true;
                anyNotAvoided = anyNotAvoided || i >= avoid.size() || !avoid[i];
            }
        if (!any) return aqTooLarge;
        if (!anyNotAvoided && strict) return aqOnlyAvoided;
        auto now = TClock::now();
        auto wake = TClock::time_point::max();
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            TClamdLink* l = *it;
            bool avoided = l->Daemon < avoid.size() && avoid[l->Daemon];
            if (!Takes(l->Daemon, size) || l->Slot >= daemons_[l->Daemon]->Sessions || (avoided && anyNotAvoided))
                continue;
            // The backoff holds for closed links only; the earliest end of one is remembered as
            // the time to wake.
            if (!l->Connection.IsOpen() && l->NotBefore > now) {
                wake = std::min(wake, l->NotBefore);
                continue;
            }
            free_.erase(it);
            ++busy_[l->Daemon];
            link = l;
            return aqLink;
        }
        // Without a backoff to wait for, only a release, a drop or a rejoin can change the
        // outcome.
        if (wake == TClock::time_point::max())
            freed_.wait(lock);
        else
            freed_.wait_until(lock, wake);
    }
}

void TClamdPool::Release(TClamdLink* link) {
    std::lock_guard lock(mutex_);
    --busy_[link->Daemon];
    link->LastUsed = TClock::now();
    // A connection still open shows that the daemon took the session, so the next refusal starts
    // again at the shortest backoff.
    if (link->Connection.IsOpen()) link->BackoffMs = 0;
    if (!daemons_[link->Daemon]->Alive) link->Connection.Close();
    free_.push_back(link);
    // Every waiter looks: each may want another daemon's link.
    freed_.notify_all();
}

void TClamdPool::NotTaken(TClamdLink* link) {
    static thread_local std::minstd_rand jitter(std::random_device{}());
    link->Connection.Close();
    // 0 becomes 100, then 200, 400, 800 and 1000 ms. With the jitter a backoff of 100 ends after
    // 100 to 125 ms.
    link->BackoffMs = std::clamp(link->BackoffMs * 2, kFirstBackoffMs, kLongestBackoffMs);
    // A little jitter, so that desktops waiting on one daemon do not retry in step.
    int ms = link->BackoffMs + static_cast<int>(jitter() % static_cast<unsigned>(link->BackoffMs / 4 + 1));
    // Set before Release, since afterwards another worker may own the link.
    link->NotBefore = TClock::now() + std::chrono::milliseconds(ms);
    Release(link);
}

bool TClamdPool::Drop(size_t daemon) {
    std::lock_guard lock(mutex_);
    if (!daemons_[daemon]->Alive) return false;
    daemons_[daemon]->Alive = false;
    --alive_;
    for (TClamdLink* l : free_)
        if (l->Daemon == daemon) l->Connection.Close();
    // Waiters must look again: they may have been waiting for this daemon, or none may be left.
    freed_.notify_all();
    return true;
}

bool TClamdPool::Rejoin(size_t daemon, const std::string& version, unsigned sessions) {
    std::lock_guard lock(mutex_);
    TClamdDaemon& d = *daemons_[daemon];
    if (d.Alive) return false;
    d.Alive = true;
    d.Version = version;
    d.Sessions = sessions;
    d.ErrorsInARow = 0;
    // The daemon may have come back with another stream limit, so sizes refused earlier are tried
    // again.
    d.RefusedSize = UINT64_MAX;
    ++alive_;
    // The links in use keep theirs: their workers own them until they come back.
    for (TClamdLink* l : free_)
        if (l->Daemon == daemon) l->BackoffMs = 0, l->NotBefore = {};
    freed_.notify_all();
    return true;
}

bool TClamdPool::CloseIdle(size_t daemon, std::chrono::milliseconds idle) {
    std::lock_guard lock(mutex_);
    auto now = TClock::now();
    for (TClamdLink* l : free_)
        if (l->Daemon == daemon && l->Connection.IsOpen() && now - l->LastUsed >= idle) l->Connection.Close();
    // A link in use may hold or be opening a session, so the keeper has to go on looking.
    if (busy_[daemon] > 0) return true;
    for (TClamdLink* l : free_)
        if (l->Daemon == daemon && l->Connection.IsOpen()) return true;
    return false;
}

bool TClamdPool::IsAlive(size_t daemon) {
    std::lock_guard lock(mutex_);
    return daemons_[daemon]->Alive;
}

void TClamdPool::CountError(size_t daemon, bool error, unsigned& inARow) {
    std::lock_guard lock(mutex_);
    TClamdDaemon& d = *daemons_[daemon];
    d.ErrorsInARow = error ? d.ErrorsInARow + 1 : 0;
    inARow = d.ErrorsInARow;
}

unsigned TClamdPool::SessionCount() const {
    std::lock_guard lock(mutex_);
    unsigned n = 0;
    for (auto& d : daemons_) n += d->Sessions;
    return n;
}

std::string TClamdPool::Version(size_t daemon) {
    std::lock_guard lock(mutex_);
    return daemons_[daemon]->Version;
}
