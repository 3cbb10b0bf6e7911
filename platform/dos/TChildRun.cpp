#include "platform/dos/TChildRun.h"
#include "platform/base/MonotonicClock.h"
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include "platform/base/KeyCodes.h"
#include "platform/bios/TickService.h"
#include "platform/bios/VideoService.h"
#include "platform/dos/ProcessTree.h"
#include "platform/dos/TPtyChild.h"
#include "platform/input/TKeyboard.h"
#include "platform/screen/TScreen.h"
#include "platform/screen/TTerminalSession.h"

uint8_t TChildRun::buffer_[TChildRun::kChunk];
TChildOutputDecoder TChildRun::decoder_;

namespace {
int Until(uint64_t deadline, uint64_t now) {
    return deadline > now ? int(std::min<uint64_t>(deadline - now, 1000)) : 0;
}
}  // namespace

void TChildRun::WipeBuffers() {
    std::memset(buffer_, 0, sizeof buffer_);
    TPtyReader::Wipe();
    decoder_.Reset();
}

// The child's group and every other descendant (a subreaper keeps them ours,
// also those that left the session). SIGCONT after a signal lets a stopped
// process act on it.
void TChildRun::SignalAll(int sig) {
    child_.SignalGroup(sig);
    if (sig != SIGKILL) child_.SignalGroup(SIGCONT);
    processtree::SignalDescendants(getpid(), sig);
}

void TChildRun::Terminate() {
    if (terminated_) return;
    terminated_ = true;
    waitsForKey_ = false;
    graceEnd_ = MonotonicMs() + kGraceMs;
    pendingKeys_.clear();
    SignalAll(SIGTERM);
}

void TChildRun::Deliver(const uint8_t* data, size_t n) {
    decoder_.FeedRuns(
        data, n,
        [this](const uint8_t* s, size_t len) {
            TVideoStringHandler handler = GetVideoStringVector();
            size_t taken = 0;
            if (handler != BiosVideoString) {
                // A hook takes the whole run; one that ends the program stops there itself.
                taken = handler(s, len);
            } else {
                // The platform's own service: a teletype call per character, and none after an end.
                for (; taken < len && !terminated_; ++taken) CallVideo(0x0E, s[taken]);
            }
            if (text_ && taken > 0) text_->OnText(s, taken);
            return !terminated_;
        },
        [this](TChildOutputDecoder::TKind kind, uint8_t b, char32_t ch) { return Call(kind, b, ch); });
    dirty_ = true;
}

// One decoded character or mode set to the video slot; false once the run has
// been ended, so that nothing more is delivered. The character that ended it
// was shown, so the text has it too.
bool TChildRun::Call(TChildOutputDecoder::TKind kind, uint8_t b, char32_t ch) {
    bool teletype = kind == TChildOutputDecoder::kTeletype;
    CallVideo(teletype ? 0x0E : 0x00, b);
    if (teletype && text_) text_->OnChar(ch);
    return !terminated_;
}

bool TChildRun::ReadOutput(uint64_t until) {
    for (int reads = 0; reads < 8 && !terminated_; ++reads) {
        ssize_t n = read(child_.Master, buffer_, kChunk);
        if (n > 0) {
            Deliver(buffer_, size_t(n));
            if (size_t(n) < kChunk / 2 || MonotonicMs() >= until) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;  // EIO or end: no writer holds the terminal any more
    }
    return true;
}

bool TChildRun::TakeOutput(uint64_t until) {
    for (int chunks = 0; chunks < 8 && !terminated_; ++chunks) {
        const uint8_t* data;
        size_t n = std::min(reader_.Peek(data), kChunk);
        if (n == 0) break;
        Deliver(data, n);
        reader_.Consume(n);
        if (MonotonicMs() >= until) break;
    }
    return !reader_.Closed();
}

// What the child wrote before it ended is still readable; it comes out first:
// the reader thread's ring, then what the terminal still holds.
void TChildRun::DrainAtEnd() {
    reader_.Stop();
    const uint8_t* data;
    for (size_t n; !terminated_ && (n = reader_.Peek(data)) > 0; reader_.Consume(n)) Deliver(data, n);
    size_t drained = 0;
    while (!terminated_ && child_.Master >= 0 && drained < kMaxFinalDrain) {
        ssize_t n = read(child_.Master, buffer_, kChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        Deliver(buffer_, size_t(n));
        drained += size_t(n);
    }
    if (!terminated_)
        decoder_.Finish([this](TChildOutputDecoder::TKind kind, uint8_t b, char32_t ch) { return Call(kind, b, ch); });
    decoder_.Reset();
}

bool TChildRun::ChildReadsTerminal() const {
    pid_t pids[1024];
    int n = processtree::Descendants(getpid(), pids, 1024);
    for (int i = 0; i < n; ++i)
        if (processtree::ReadsTerminal(pids[i], child_.Tty)) return true;
    return false;
}

// The terminal is asked first: what the reader thread took from it since is in its ring.
bool TChildRun::OutputPending() const {
    pollfd p = {child_.Master, POLLIN, 0};
    return (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) || reader_.Pending();
}

void TChildRun::Tick() {
    TKeyboard::DropMouseEvents();
    // The tick handler first: an Esc it takes stops the run at once, without
    // the look through /proc below (milliseconds for a child of many threads).
    GetTickVector()();
    // A key goes to the child only while it asks for one: a key typed during its
    // output is for the next character to take. /proc is looked at only while a
    // key waits, and only once all the child printed has been delivered.
    waitsForKey_ = !terminated_ && outputOpen_ && child_.Master >= 0 && TKeyboard::HasKeys() && pendingKeys_.empty() &&
                   !OutputPending() && ChildReadsTerminal();
    if (waitsForKey_ && pendingKeys_.size() < kMaxPendingKeys) TKeyboard::TakeKeyBytesUnless(kbEsc, pendingKeys_);
    dirty_ = true;  // the tick handler may have drawn
}

void TChildRun::WriteKeys() {
    while (!pendingKeys_.empty()) {
        ssize_t n = write(child_.Master, pendingKeys_.data(), pendingKeys_.size());
        if (n > 0) {
            pendingKeys_.erase(0, size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) pendingKeys_.clear();
            return;
        }
    }
}

void TChildRun::Flush(uint64_t now) {
    TScreen::Flush();
    dirty_ = false;
    lastFlush_ = now;
}

void TChildRun::Run() {
    decoder_.Reset();
    uint64_t now = MonotonicMs();
    uint64_t nextTick = now + kTickMs;
    lastFlush_ = now;
    outputOpen_ = true;
    bool keyboardOpen = TKeyboard::Fd() >= 0, ended = false;
    bool threaded = reader_.Start(child_.Master);

    while (!ended) {
        now = MonotonicMs();
        if (now >= nextTick) {
            nextTick += kTickMs;
            if (nextTick <= now) nextTick = now + kTickMs;  // late: no burst of ticks
            Tick();
            if (!pendingKeys_.empty() && outputOpen_) WriteKeys();
        }
        if (terminated_ && !killed_ && now >= graceEnd_) {
            SignalAll(SIGKILL);
            killed_ = true;
        }

        pollfd fds[4];
        int count = 0, masterAt = -1, keyboardAt = -1, pidAt = -1, ringAt = -1;
        bool reading = outputOpen_ && !terminated_;
        if (threaded && reading) {
            ringAt = count;
            fds[count++] = {reader_.Fd(), POLLIN, 0};
        }
        short masterEvents = short((reading && !threaded ? POLLIN : 0) |
                                   (outputOpen_ && !pendingKeys_.empty() ? POLLOUT : 0));
        if (masterEvents) {
            masterAt = count;
            fds[count++] = {child_.Master, masterEvents, 0};
        }
        if (keyboardOpen) {
            keyboardAt = count;
            fds[count++] = {TKeyboard::Fd(), POLLIN, 0};
        }
        if (child_.PidFd >= 0) {
            pidAt = count;
            fds[count++] = {child_.PidFd, POLLIN, 0};
        }

        int timeout = Until(nextTick, now);
        if (terminated_ && !killed_) timeout = std::min(timeout, Until(graceEnd_, now));
        int keyTimeout = TKeyboard::PendingTimeoutMs();
        if (keyTimeout >= 0) timeout = std::min(timeout, keyTimeout);

        // The screen is shown at most every kFlushMs: a change after a quiet spell
        // at once, output that keeps coming when the interval is up, and output that
        // paused inside the interval at its end. A gap between two writes of a
        // flood is no pause worth a flush.
        if (dirty_) {
            uint64_t due = lastFlush_ + uint64_t(kFlushMs);
            if (now >= due)
                Flush(now);
            else
                timeout = std::min(timeout, Until(due, now));
        }
        if (ringAt >= 0 && reader_.Arm()) timeout = 0;
        int ready = poll(fds, nfds_t(count), timeout);
        if (ringAt >= 0) reader_.Disarm(ready > 0 && fds[ringAt].revents);
        TTerminalSession::ExitIfSignalled();  // ends the child first, then the program
        if (ready < 0) {
            if (errno != EINTR && errno != EAGAIN) break;  // cannot wait: end the child
            continue;
        }

        if (pidAt >= 0 && fds[pidAt].revents) ended = true;
        if (pidAt < 0 && child_.Ended()) ended = true;
        if (masterAt >= 0 && fds[masterAt].revents) {
            if (fds[masterAt].revents & POLLOUT) WriteKeys();
            if (!threaded && (fds[masterAt].revents & (POLLIN | POLLHUP | POLLERR)))
                if (!ReadOutput(nextTick)) {
                    outputOpen_ = false;
                    pendingKeys_.clear();
                }
            if (fds[masterAt].revents & POLLNVAL) outputOpen_ = false;
        }
        if (ringAt >= 0 && !TakeOutput(nextTick)) {
            outputOpen_ = false;
            pendingKeys_.clear();
        }
        if (keyboardAt >= 0 && fds[keyboardAt].revents) {
            if (!TKeyboard::ReadAvailable() || (fds[keyboardAt].revents & POLLNVAL)) keyboardOpen = false;
        } else if (keyTimeout == 0 || (keyTimeout > 0 && ready == 0)) {
            TKeyboard::ReadAvailable();  // a lone Esc whose time has come
        }
        // An Esc is the tick handler's at once, as soon as it is known to be one:
        // no character of the child's, nor its silence, has to come first.
        if (!terminated_ && TKeyboard::KeyWaitMs(kbEsc) >= 0) Tick();
    }

    // No descendant outlives the run, and none can keep the drain going: a
    // polite signal to all of them, a forced one after the grace.
    waitsForKey_ = false;
    processtree::EndDescendants(getpid(), killed_ ? 0 : kGraceMs);
    DrainAtEnd();
    child_.Reap();
    child_.CloseMaster();
    Flush(MonotonicMs());
}
