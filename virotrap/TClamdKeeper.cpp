/*
 * Runs one background thread per keeper that sleeps on a condition variable until a flag or a
 * deadline calls for work. Other threads set flags and deadlines under mutex_ and wake it; Run
 * does the slow work (a PING, closing idle sessions, a probe) with the mutex released, so setting
 * a flag does not wait for the network. The engine must outlive the thread, which uses its pool,
 * options and cancel descriptor until Stop has joined it.
 */
#include "virotrap/TClamdKeeper.h"

#include "virotrap/TClamdEngine.h"
#include "virotrap/TClamdProbe.h"

#include <algorithm>

namespace {
constexpr int kFirstProbeMs = 1000;
constexpr int kLongestProbeMs = 30000;
}  // namespace

TClamdKeeper::TClamdKeeper(TClamdEngine& engine, size_t daemon) : engine_(engine), daemon_(daemon) {
    // Started in the body, when the members that Run reads are already initialized.
    thread_ = std::thread([this] { Run(); });
}

TClamdKeeper::~TClamdKeeper() { Stop(); }

void TClamdKeeper::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // The destructor calls Stop too; after an earlier Stop the thread is no longer joinable and
    // the join is skipped.
    if (thread_.joinable()) thread_.join();
}

void TClamdKeeper::SessionOpened() {
    std::lock_guard lock(mutex_);
    if (ticking_) return;
    ticking_ = true;
    nextTick_ = TClock::now() + std::chrono::milliseconds(engine_.Options().IdleCloseMs);
    wake_.notify_all();
}

void TClamdKeeper::Dropped() {
    std::lock_guard lock(mutex_);
    if (probing_) return;
    probing_ = true;
    // From 0 the first wait is 1000 ms, then 2000, 4000 and so on up to 30000. A rejoin keeps the
    // value, so a daemon dropped again starts at twice its last wait.
    backoffMs_ = std::clamp(backoffMs_ * 2, kFirstProbeMs, kLongestProbeMs);
    nextProbe_ = TClock::now() + std::chrono::milliseconds(backoffMs_);
    wake_.notify_all();
}

void TClamdKeeper::Answered() { engine_.Pool().Daemon(daemon_).Answered(); }

std::chrono::steady_clock::time_point TClamdKeeper::LastAnswer() const {
    return engine_.Pool().Daemon(daemon_).LastAnswerTime();
}

void TClamdKeeper::CheckAlive() {
    std::lock_guard lock(mutex_);
    check_ = true;
    wake_.notify_all();
}

void TClamdKeeper::Run() {
    const TClamdOptions& options = engine_.Options();
    const TClamdAddress& address = engine_.Pool().Daemon(daemon_).Address;
    const auto idle = std::chrono::milliseconds(options.IdleCloseMs);
    std::unique_lock lock(mutex_);
    for (;;) {
        auto due = [&] {
            auto now = TClock::now();
            return stop_ || check_ || (ticking_ && now >= nextTick_) || (probing_ && now >= nextProbe_);
        };
        if (!ticking_ && !probing_) {
            wake_.wait(lock, due);
        } else {
            // A deadline not in use counts as the latest possible time, so the other one decides.
            auto wake = std::min(ticking_ ? nextTick_ : TClock::time_point::max(),
                                 probing_ ? nextProbe_ : TClock::time_point::max());
            wake_.wait_until(lock, wake, due);
        }
        if (stop_) return;
        if (check_) {
            check_ = false;
            lock.unlock();
            if (ClamdAnswersPing(address, options.Times.PingMs, engine_.CancelFd())) Answered();
            lock.lock();
            // Back to the top, because Stop may have been called while the mutex was released.
            continue;
        }
        auto now = TClock::now();
        if (ticking_ && now >= nextTick_) {
            lock.unlock();
            bool open = engine_.Pool().CloseIdle(daemon_, idle);
            lock.lock();
            ticking_ = open;
            // Looking every half idle period closes a session about half a period late at worst.
            nextTick_ = now + idle / 2;
        }
        if (probing_ && now >= nextProbe_) {
            lock.unlock();
            TClamdProbe probe = ProbeClamd(address, options.Times, options.MaxSessions, *options.Texts,
                                           engine_.CancelFd());
            // The comma records the answer first; probing then ends only if Rejoin takes the
            // daemon back.
            bool back = probe.Kind == TClamdProbe::pbAnswered && (Answered(), engine_.Rejoin(daemon_, probe));
            lock.lock();
            if (back) {
                probing_ = false;
            } else {
                backoffMs_ = std::clamp(backoffMs_ * 2, kFirstProbeMs, kLongestProbeMs);
                nextProbe_ = TClock::now() + std::chrono::milliseconds(backoffMs_);
            }
        }
    }
}
