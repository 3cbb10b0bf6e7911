/*
 * Talks to a clamd daemon over one non-blocking socket: connects, optionally opens a session,
 * sends a command or a file's contents, and reads the reply. Sending and receiving try the socket
 * first and go through a shared wait only when it would block; that wait handles the deadline,
 * cancellation and checks that the daemon is still alive. Replies gather in an inbox, where
 * answers to the connection's own PINGs are separated from the real reply. Failures while reading
 * a reply close the socket and drop the session state, so a new connect is needed before the next
 * request.
 */
#include "virotrap/TClamdConnection.h"
#include "virotrap/TClamdReply.h"
#include "virotrap/THostLookup.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Chunks of this size keep system calls few; the daemon accepts any size.
constexpr size_t kChunk = 128 * 1024;
// A reply longer than this is not one the daemon sends (STATS is the longest).
constexpr size_t kMaxReply = 64 * 1024;

using TClock = std::chrono::steady_clock;

int MsUntil(TClock::time_point when) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - TClock::now()).count();
    // Rounded up, so that a wake-up never comes a little early and loops.
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, 1 << 30));
}

// Waits for events on fd until the deadline or until cancel is readable.
// 1 ready (or an error the next call reports), 0 timed out, -1 cancelled.
int WaitFor(int fd, short events, TClock::time_point deadline, int cancel) {
    // The time left is computed anew after an interrupted poll, so signals cannot stretch the
    // wait. When both descriptors are ready, cancellation wins.
    for (;;) {
        pollfd p[2] = {{fd, events, 0}, {cancel, POLLIN, 0}};
        int n = poll(p, cancel >= 0 ? 2 : 1, MsUntil(deadline));
        if (n > 0) return cancel >= 0 && p[1].revents ? -1 : 1;
        if (n == 0) return 0;
        if (errno != EINTR) return 1;
    }
}

// Writes the chunk length in network byte order, high byte first: 131072 becomes the bytes 0, 2,
// 0, 0.
void PutLength(char* at, uint32_t length) {
    at[0] = static_cast<char>(length >> 24);
    at[1] = static_cast<char>(length >> 16);
    at[2] = static_cast<char>(length >> 8);
    at[3] = static_cast<char>(length);
}

// Returns a connected socket, still non-blocking, that the caller must close, or -1 with err set
// and nothing left open.
int ConnectOne(int family, const sockaddr* address, socklen_t length, int timeoutMs, int cancel, int& err) {
    int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    if (connect(fd, address, length) == 0) return fd;
    // EAGAIN on a Unix socket is a full listen queue, not a connection under way.
    if (errno != EINPROGRESS) {
        err = errno;
        close(fd);
        return -1;
    }
    int ready = WaitFor(fd, POLLOUT, TClock::now() + std::chrono::milliseconds(timeoutMs), cancel);
    if (ready <= 0) {
        err = ready == 0 ? ETIMEDOUT : ECANCELED;
        close(fd);
        return -1;
    }
    // Being writable only says that the attempt has ended; SO_ERROR tells how. Success also sets
    // err to 0, wiping the error of an address tried earlier.
    socklen_t size = sizeof(err);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
    if (err != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Whole seconds are shown as such: 2000 gives "2 s", 1500 gives "1500 ms".
std::string ClamdDuration(int ms) { return ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + " s"; }

TClamdConnection::~TClamdConnection() { Close(); }

// Sets the message, closes the socket and clears the session state, then passes the result through
// so that callers can return it directly. The error code comes in as a value because close may
// change errno.
TClamdConnection::TResult TClamdConnection::Fail(const std::string& what, int err, TResult result) {
    error_ = err ? what + ": " + std::strerror(err) : what;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    inSession_ = false;
    pings_.clear();
    inbox_.clear();
    EndWait();
    return result;
}

TClamdConnection::TResult TClamdConnection::Connect(const TClamdAddress& address) {
    Close();
    error_.clear();
    nextId_ = 1;
    lastId_ = 0;
    int err = 0;
    if (address.Kind == TClamdAddress::akUnix) {
        sockaddr_un un{};
        if (address.Path.size() >= sizeof(un.sun_path)) return Fail("socket path too long", 0);
        un.sun_family = AF_UNIX;
        std::memcpy(un.sun_path, address.Path.data(), address.Path.size());
        fd_ = ConnectOne(AF_UNIX, reinterpret_cast<sockaddr*>(&un), sizeof(un), times_.ConnectMs, cancelFd_, err);
        // A full listen queue gets a result of its own, the same one as a daemon that does not
        // answer in time after connecting.
        if (fd_ < 0 && err == EAGAIN) return Fail(texts_->ConnectTimedOut, 0, crNotAccepted);
    } else {
        THostLookup found = LookUpHost(address.Host, address.Port, times_.ConnectMs);
        if (found.Kind != THostLookup::hlOk) {
            error_ = found.Kind == THostLookup::hlTimedOut
                         ? FillText(texts_->ResolveTimedOut, address.Host)
                         : FillText(texts_->CannotResolve, address.Host, gai_strerror(found.Code));
            return crFailed;
        }
        // Addresses are tried in order until one connects or the user cancels. Each has the full
        // connect timeout, so several silent ones add up, and the error reported is that of the
        // last one tried.
        for (addrinfo* ai = found.List.get(); ai && fd_ < 0 && err != ECANCELED; ai = ai->ai_next)
            fd_ = ConnectOne(ai->ai_family, ai->ai_addr, ai->ai_addrlen, times_.ConnectMs, cancelFd_, err);
        if (fd_ >= 0) {
            int one = 1;
            // Small requests go out at once instead of waiting for earlier data to be
            // acknowledged.
            setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        }
    }
    if (fd_ < 0)
        return Fail(err == ETIMEDOUT ? texts_->ConnectTimedOut : texts_->CannotConnect, err == ETIMEDOUT ? 0 : err);
    return crOk;
}

void TClamdConnection::Close() {
    if (fd_ < 0) return;
    if (inSession_) {
        // One try, never a wait: a daemon that does not take it loses nothing.
        static const char end[] = "zEND";
        // The size includes the literal's closing NUL, which ends a command that starts with "z".
        ssize_t sent = send(fd_, end, sizeof(end), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)sent;
    }
    close(fd_);
    fd_ = -1;
    inSession_ = false;
    pings_.clear();
    inbox_.clear();
    EndWait();
}

// Restarts the count of silence and checks, but leaves waitShown_ alone: a wait already shown
// stays shown until EndWait.
void TClamdConnection::StartWait() {
    waitStart_ = TClock::now();
    checking_ = false;
    checks_ = 0;
}

// Waiting(false) is sent only if Waiting(true) was, so the watcher sees the two in pairs.
void TClamdConnection::EndWait() {
    if (waitShown_ && watch_) watch_->Waiting(false);
    waitShown_ = false;
    checking_ = false;
}

// Waits until the socket is ready, the deadline passes, the user cancels, or a liveness check goes
// unanswered. Each round picks the earliest moment at which something is due and sleeps no longer
// than that. Without a watcher only the deadline and cancellation count.
TClamdConnection::TWait TClamdConnection::Await(short events, TClock::time_point deadline, bool pingHere) {
    using std::chrono::milliseconds;
    for (;;) {
        auto now = TClock::now();
        if (now >= deadline) return wDeadline;
        TClock::time_point wake = deadline;
        if (watch_) {
            auto shownAt = waitStart_ + milliseconds(times_.WaitingShownMs);
            if (!waitShown_ && now >= shownAt) {
                waitShown_ = true;
                watch_->Waiting(true);
            }
            if (!waitShown_) wake = std::min(wake, shownAt);
            // An answer on any connection since the check began proves the daemon alive, so a busy
            // one is not taken for hung.
            if (checking_ && watch_->LastAnswer() >= checkStart_) {
                checking_ = false;
                ++checks_;
            }
            if (checking_) {
                auto giveUp = checkStart_ + milliseconds(times_.PingMs);
                if (now >= giveUp) return wHung;
                wake = std::min(wake, giveUp);
            } else {
                // The daemon's last sign of life, from any of its connections.
                auto life = std::max(waitStart_, watch_->LastAnswer());
                // The first check comes after CheckAfterMs of silence, later ones after
                // CheckEveryMs, both counted from the last sign of life.
                auto checkAt = life + milliseconds(checks_ == 0 ? times_.CheckAfterMs : times_.CheckEveryMs);
                if (now >= checkAt) {
                    checking_ = true;
                    checkStart_ = now;
                    // Only a caller waiting for a reply allows a PING here; during a send it could
                    // land in the middle of a chunk. The id is noted so that ReadReply can
                    // recognise the answer.
                    if (pingHere && inSession_) {
                        static const char ping[] = "zPING";
                        if (send(fd_, ping, sizeof(ping), MSG_NOSIGNAL | MSG_DONTWAIT) == sizeof(ping))
                            pings_.push_back(nextId_++);
                    }
                    watch_->CheckAlive();
                    // The next round takes the checking branch and sets the wake-up to the time
                    // the check gives up.
                    continue;
                }
                wake = std::min(wake, checkAt);
            }
        }
        // Zero means that the wake-up time has come, not necessarily the deadline; the loop then
        // sees what is due.
        int ready = WaitFor(fd_, events, wake, cancelFd_);
        if (ready < 0) return wCancelled;
        if (ready > 0) return wReady;
    }
}

// The deadline covers the whole call, while each partial send restarts the liveness count. A
// failure sets the error but leaves the socket open, so that Stream can still read an answer the
// daemon sent before closing.
TClamdConnection::TResult TClamdConnection::SendAll(const char* data, size_t size, bool& peerClosed) {
    peerClosed = false;
    auto deadline = TClock::now() + std::chrono::milliseconds(times_.ReplyMs);
    StartWait();
    while (size > 0) {
        ssize_t n = send(fd_, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            if (size > 0) StartWait();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            switch (Await(POLLOUT, deadline, false)) {
                case wReady: continue;
                case wHung: error_ = FillText(texts_->NoPingAnswer, ClamdDuration(times_.PingMs)); return crHung;
                case wCancelled: error_ = texts_->Cancelled; return crFailed;
                case wDeadline: error_ = texts_->StoppedReading; return crTimedOut;
            }
        }
        peerClosed = errno == EPIPE || errno == ECONNRESET;
        error_ = std::string(texts_->SendFailed) + ": " + std::strerror(errno);
        return crFailed;
    }
    return crOk;
}

// Takes one NUL-terminated message out of the inbox; an unfinished one stays for the next recv to
// complete.
bool TClamdConnection::TakeMessage(std::string& message) {
    size_t nul = inbox_.find('\0');
    if (nul == std::string::npos) return false;
    message.assign(inbox_, 0, nul);
    inbox_.erase(0, nul + 1);
    return true;
}

// With acceptOnly no PINGs are sent here, and a missed deadline counts as not accepted instead of
// timed out. Failures go through Fail, so the connection is closed afterwards.
TClamdConnection::TResult TClamdConnection::ReadReply(std::string& reply, TClock::time_point deadline,
                                                      bool acceptOnly) {
    reply.clear();
    StartWait();
    // An answer to one of our PINGs, which it takes; anything else is the reply.
    auto takePong = [&](const std::string& message) {
        unsigned id = 0;
        std::string_view text;
        // Only ids noted in pings_ match. The opening PING of a session is not noted, so its "1:
        // PONG" reaches OpenSession as an ordinary reply.
        if (!inSession_ || !SplitClamdReplyId(message, id, text) || text != "PONG") return false;
        auto it = std::find(pings_.begin(), pings_.end(), id);
        if (it == pings_.end()) return false;
        pings_.erase(it);
        return true;
    };
    char chunk[4096];
    for (;;) {
        std::string message;
        bool got = false;
        while (!got && TakeMessage(message)) {
            if (watch_) watch_->Answered();
            if (!takePong(message)) got = true;
        }
        if (got) {
            // Requests are never pipelined: nothing may follow but PINGs' answers.
            std::string more;
            while (TakeMessage(more))
                if (!takePong(more)) return Fail(texts_->MoreThanOneReply, 0, crProtocol);
            // Leftover bytes may be the start of a PONG, but only while a PING is still
            // unanswered.
            if (!inbox_.empty() && pings_.empty()) return Fail(texts_->MoreThanOneReply, 0, crProtocol);
            reply = std::move(message);
            EndWait();
            return crOk;
        }
        // Complete messages have been taken out by now, so this measures a single unfinished one.
        if (inbox_.size() > kMaxReply) return Fail(texts_->ReplyTooLong, 0, crProtocol);
        ssize_t n = recv(fd_, chunk, sizeof(chunk), 0);
        if (n > 0) {
            inbox_.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) return Fail(inbox_.empty() ? texts_->ClosedConnection : texts_->ClosedInReply, 0);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Fail(texts_->ReceiveFailed, errno);
        switch (Await(POLLIN, deadline, !acceptOnly)) {
            // Leaves only the switch; the loop then calls recv again.
            case wReady: break;
            case wCancelled: return Fail(texts_->Cancelled, 0);
            case wHung: return Fail(FillText(texts_->NoPingAnswer, ClamdDuration(times_.PingMs)), 0, crHung);
            case wDeadline:
                if (acceptOnly)
                    return Fail(FillText(texts_->NoReplyWithin, ClamdDuration(times_.AcceptMs)), 0, crNotAccepted);
                return Fail(FillText(texts_->NoReplyWithin, ClamdDuration(times_.ReplyMs)), 0, crTimedOut);
        }
    }
}

TClamdConnection::TResult TClamdConnection::OpenSession(const TClamdAddress& address) {
    TResult connected = Connect(address);
    if (connected != crOk) return connected;
    // The PING is request 1; the daemon answers it only once it has taken the
    // connection from its listen queue.
    static const char start[] = "zIDSESSION\0zPING";
    // The array holds both commands with their NULs, 17 bytes in all; strlen would stop after the
    // first.
    bool closed = false;
    TResult sent = SendAll(start, sizeof(start), closed);
    if (sent != crOk) return Fail(error_, 0, sent);
    // Set before reading, so that closing from here on also says END to the daemon.
    inSession_ = true;
    nextId_ = 2;
    std::string reply;
    TResult result = ReadReply(reply, TClock::now() + std::chrono::milliseconds(times_.AcceptMs), true);
    if (result != crOk) return result;
    if (reply != "1: PONG") return Fail(FillText(texts_->UnexpectedReply, ClamdPrintable(reply)), 0);
    return crOk;
}

// Needs an open connection. The daemon has AcceptMs to answer, so this suits commands that reply
// quickly, not scans.
TClamdConnection::TResult TClamdConnection::Command(const std::string& command, std::string& reply) {
    if (fd_ < 0) {
        error_ = texts_->NotConnected;
        return crFailed;
    }
    std::string request = "z" + command;
    bool closed = false;
    TResult sent = SendAll(request.c_str(), request.size() + 1, closed);
    if (sent != crOk) return Fail(error_, 0, sent);
    return ReadReply(reply, TClock::now() + std::chrono::milliseconds(times_.AcceptMs), true);
}

// Sends the file behind fd in length-prefixed chunks, ended by a zero length, and reads the
// verdict. It uses pread with its own offset, so the descriptor's position is neither used nor
// moved, and it stays the caller's to close.
TClamdConnection::TResult TClamdConnection::Stream(int fd, std::string& reply) {
    if (fd_ < 0) {
        error_ = texts_->NotConnected;
        return crFailed;
    }
    static const char command[] = "zINSTREAM";
    // The command, then chunks: a small file goes out in one send, zero chunk included.
    buffer_.resize(sizeof(command) + 4 + kChunk + 4);
    std::memcpy(buffer_.data(), command, sizeof(command));
    size_t head = sizeof(command);
    uint64_t offset = 0;
    lastId_ = inSession_ ? nextId_++ : 0;
    streamSent_ = false;
    for (;;) {
        // Data goes behind four bytes kept for its length. The command takes the first 10 bytes of
        // the first send; later sends start at 0.
        ssize_t n = pread(fd, buffer_.data() + head + 4, kChunk, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            // The daemon still expects chunks, so the connection cannot be used again. Fail
            // overwrites error_, hence the message is set after it, from an errno saved before.
            Fail("", 0);
            error_ = std::string(texts_->FileReadError) + ": " + std::strerror(err);
            return crFileError;
        }
        size_t size = head + 4 + static_cast<size_t>(n);
        PutLength(buffer_.data() + head, static_cast<uint32_t>(n));
        // A 100-byte file makes one send of 10 + 4 + 100 + 4 = 118 bytes. With exactly 131072
        // bytes the chunk is full, and the next read returns 0, whose length alone ends the
        // stream.
        if (n > 0 && static_cast<size_t>(n) < kChunk) {
            // Likely the end: close the stream in the same send.
            PutLength(buffer_.data() + size, 0);
            size += 4;
        }
        bool closed = false;
        TResult sent = SendAll(buffer_.data(), size, closed);
        if (sent != crOk) {
            // A daemon that refuses a stream (its size limit) answers, then closes.
            if (closed) {
                // A failed read replaces the error, but the send failure is the one to report.
                std::string saved = error_;
                auto soon = TClock::now() + std::chrono::milliseconds(times_.AcceptMs);
                if (ReadReply(reply, soon, true) == crOk) return crOk;
                error_ = saved;
            }
            return Fail(error_, 0, sent);
        }
        offset += static_cast<uint64_t>(n);
        head = 0;
        if (n == 0 || static_cast<size_t>(n) < kChunk) break;
    }
    // Set before the reply is read, so it stays true when the whole file went out but no answer
    // came.
    streamSent_ = true;
    // The reply time starts only now, so a slow upload does not use it up.
    return ReadReply(reply, TClock::now() + std::chrono::milliseconds(times_.ReplyMs), false);
}
