/*
 * Speaks clamd's protocol over one Unix or TCP socket, with a single request outstanding at a
 * time. Connect comes first, then optionally StartSession, then any number of Command or Stream
 * calls, each sending its request and reading one NUL-terminated reply. The socket is
 * non-blocking, so sending and receiving try first and poll against a deadline only when the
 * kernel has no room or no data. Failures after connecting leave their text in error_ and close
 * the socket, because a half-finished exchange cannot be resumed; Connect must then be called
 * again.
 */
#include "virotrap/ClamdConnection.h"
#include "virotrap/HostLookup.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Chunks of this size keep system calls few; the daemon accepts any size.
constexpr size_t kChunk = 128 * 1024;
// A reply longer than this is not one the daemon sends (STATS is the longest).
constexpr size_t kMaxReply = 64 * 1024;

using TClock = std::chrono::steady_clock;

// Never negative, since poll takes a negative timeout as "wait forever".
int MsLeft(TClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits for events on fd until the deadline; false on timeout.
bool WaitFor(int fd, short events, TClock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        // The time left is worked out afresh on each pass, so repeated signals cannot stretch the
        // wait.
        int n = poll(&p, 1, MsLeft(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return true;  // let the following call report the error
    }
}

// Chunk lengths travel most significant byte first: 131072 goes out as 00 02 00 00.
void PutLength(char* at, uint32_t length) {
    at[0] = static_cast<char>(length >> 24);
    at[1] = static_cast<char>(length >> 16);
    at[2] = static_cast<char>(length >> 8);
    at[3] = static_cast<char>(length);
}

// Returns a connected descriptor that stays non-blocking, as SendAll and ReadReply need, or -1
// with err set and nothing left open.
int ConnectOne(int family, const sockaddr* address, socklen_t length, int timeoutMs, int& err) {
    int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    if (connect(fd, address, length) == 0) return fd;
    // EAGAIN on a Unix socket is a full connection queue, not a connection under way.
    if (errno != EINPROGRESS) {
        err = errno;
        close(fd);
        return -1;
    }
    if (!WaitFor(fd, POLLOUT, TClock::now() + std::chrono::milliseconds(timeoutMs))) {
        err = ETIMEDOUT;
        close(fd);
        return -1;
    }
    // A socket also turns writable when its connect fails; SO_ERROR tells the two apart. Success
    // stores 0, clearing the error of an address tried earlier.
    socklen_t size = sizeof(err);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
    if (err != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TClamdConnection::~TClamdConnection() { Close(); }

// Drops the connection without the closing zEND, as the stream may have stopped in mid-request. It
// returns false so that a caller can return the call itself.
bool TClamdConnection::Fail(const std::string& what, int err) {
    error_ = err ? what + ": " + std::strerror(err) : what;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    inSession_ = false;
    return false;
}

bool TClamdConnection::Connect(const TClamdAddress& address, int timeoutMs) {
    Close();
    error_.clear();
    nextId_ = 1;
    int err = 0;
    if (address.Kind == TClamdAddress::akUnix) {
        sockaddr_un un{};
        // An equal length is refused too: the copy below brings no terminator and relies on a zero
        // byte remaining in un.
        if (address.Path.size() >= sizeof(un.sun_path)) return Fail("socket path too long", 0);
        un.sun_family = AF_UNIX;
        std::memcpy(un.sun_path, address.Path.data(), address.Path.size());
        fd_ = ConnectOne(AF_UNIX, reinterpret_cast<sockaddr*>(&un), sizeof(un), timeoutMs, err);
    } else {
        THostLookup found = LookUpHost(address.Host, address.Port, timeoutMs);
        if (found.Kind != THostLookup::hlOk) {
            error_ = found.Kind == THostLookup::hlTimedOut
                         ? FillText(texts_->ResolveTimedOut, address.Host)
                         : FillText(texts_->CannotResolve, address.Host, gai_strerror(found.Code));
            return false;
        }
        // Each address gets the full timeout, so two silent ones at 1000 ms take about two
        // seconds. The error reported is that of the last one tried.
        for (addrinfo* ai = found.List.get(); ai && fd_ < 0; ai = ai->ai_next)
            fd_ = ConnectOne(ai->ai_family, ai->ai_addr, ai->ai_addrlen, timeoutMs, err);
        if (fd_ >= 0) {
            // Sends small requests at once instead of holding them for an acknowledgement. A
            // failure costs only speed, so it is ignored.
            int one = 1;
            setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        }
    }
    if (fd_ < 0)
        return Fail(err == ETIMEDOUT ? texts_->ConnectTimedOut : texts_->CannotConnect, err == ETIMEDOUT ? 0 : err);
    return true;
}

void TClamdConnection::Close() {
    if (fd_ < 0) return;
    if (inSession_) {
        // One try, never a wait: a daemon that does not take it loses nothing.
        static const char end[] = "zEND";
        // sizeof counts the NUL, which ends a command that begins with z.
        ssize_t sent = send(fd_, end, sizeof(end), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)sent;
    }
    close(fd_);
    fd_ = -1;
    inSession_ = false;
}

// On failure the socket stays open, so Stream can still fetch a reply the daemon left; closing it
// is the caller's task. The deadline covers the whole call, not each piece.
bool TClamdConnection::SendAll(const char* data, size_t size, bool& peerClosed) {
    peerClosed = false;
    auto deadline = TClock::now() + std::chrono::milliseconds(replyTimeoutMs_);
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE; otherwise SIGPIPE could end the process.
        ssize_t n = send(fd_, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd_, POLLOUT, deadline)) {
                error_ = texts_->StoppedReading;
                return false;
            }
            continue;
        }
        peerClosed = errno == EPIPE || errno == ECONNRESET;
        error_ = std::string(texts_->SendFailed) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Gathers pieces until the NUL arrives and returns the text without it. Any result but crOk has
// closed the connection.
TClamdConnection::TResult TClamdConnection::ReadReply(std::string& reply) {
    reply.clear();
    auto deadline = TClock::now() + std::chrono::milliseconds(replyTimeoutMs_);
    char chunk[4096];
    for (;;) {
        ssize_t n = recv(fd_, chunk, sizeof(chunk), 0);
        if (n > 0) {
            reply.append(chunk, static_cast<size_t>(n));
            size_t nul = reply.find('\0');
            if (nul != std::string::npos) {
                // Requests are never pipelined, so nothing may follow the reply.
                if (nul + 1 != reply.size()) {
                    Fail(texts_->MoreThanOneReply, 0);
                    reply.resize(nul);
                    return crFailed;
                }
                reply.resize(nul);
                return crOk;
            }
            // Checked after the search for the NUL, this keeps an unending reply from growing
            // beyond the limit plus one 4096-byte piece.
            if (reply.size() > kMaxReply) {
                Fail(texts_->ReplyTooLong, 0);
                return crFailed;
            }
            continue;
        }
        if (n == 0) {
            Fail(reply.empty() ? texts_->ClosedConnection : texts_->ClosedInReply, 0);
            return crFailed;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            Fail(texts_->ReceiveFailed, errno);
            return crFailed;
        }
        // Closing on a timeout matters: a late reply would otherwise be taken as the answer to the
        // next request.
        if (!WaitFor(fd_, POLLIN, deadline)) {
            Fail(
                FillText(texts_->NoReplyWithin, replyTimeoutMs_ % 1000 ? std::to_string(replyTimeoutMs_) + " ms"
                                                                       : std::to_string(replyTimeoutMs_ / 1000) + " s"),
                0);
            return crTimedOut;
        }
    }
}

TClamdConnection::TResult TClamdConnection::Command(const std::string& command, std::string& reply) {
    if (fd_ < 0) {
        error_ = texts_->NotConnected;
        return crFailed;
    }
    std::string request = "z" + command;
    bool closed = false;
    // The extra byte is the string's own NUL, so "PING" goes out as six bytes.
    if (!SendAll(request.c_str(), request.size() + 1, closed)) {
        Fail(error_, 0);
        return crFailed;
    }
    if (inSession_) ++nextId_;
    return ReadReply(reply);
}

// Reads nothing back, as the daemon does not answer this command by itself. Numbering restarts at
// 1 and moves on with each later request.
bool TClamdConnection::StartSession() {
    static const char start[] = "zIDSESSION";
    bool closed = false;
    if (fd_ < 0 || !SendAll(start, sizeof(start), closed))
        return Fail(fd_ < 0 ? std::string(texts_->NotConnected) : error_, 0);
    inSession_ = true;
    nextId_ = 1;
    return true;
}

TClamdConnection::TResult TClamdConnection::Stream(int fd, std::string& reply) {
    if (fd_ < 0) {
        error_ = texts_->NotConnected;
        return crFailed;
    }
    static const char command[] = "zINSTREAM";
    // The command, then chunks: a small file goes out in one send, zero chunk included.
    buffer_.resize(sizeof(command) + 4 + kChunk + 4);
    std::memcpy(buffer_.data(), command, sizeof(command));
    // Room kept for the command before the first chunk. A 3-byte file makes one send of 21 bytes:
    // 10 of command, 4 of length, 3 of data and 4 of zero length.
    size_t head = sizeof(command);
    uint64_t offset = 0;
    if (inSession_) ++nextId_;
    for (;;) {
        // Reading by offset ignores the descriptor's own position and leaves it unchanged.
        ssize_t n = pread(fd, buffer_.data() + head + 4, kChunk, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            // The daemon is still waiting for chunks, so the connection cannot be reused. The
            // message is set afterwards because Fail overwrites error_.
            Fail("", 0);
            error_ = std::string(texts_->FileReadError) + ": " + std::strerror(err);
            return crFileError;
        }
        size_t size = head + 4 + static_cast<size_t>(n);
        PutLength(buffer_.data() + head, static_cast<uint32_t>(n));
        // A read of 0 needs no addition, its own length being the zero chunk. A file of exactly
        // 131072 bytes therefore takes a second send of four zero bytes.
        if (n > 0 && static_cast<size_t>(n) < kChunk) {
            // Likely the end: close the stream in the same send.
            PutLength(buffer_.data() + size, 0);
            size += 4;
        }
        bool closed = false;
        if (!SendAll(buffer_.data(), size, closed)) {
            // A daemon that refuses a stream (its size limit) answers, then closes.
            if (closed) {
                // If no reply can be read either, the send error is restored over the one
                // ReadReply stored.
                std::string saved = error_;
                if (ReadReply(reply) == crOk) return crOk;
                error_ = saved;
            }
            Fail(error_, 0);
            return crFailed;
        }
        offset += static_cast<uint64_t>(n);
        head = 0;
        // Must match the test that added the zero chunk: going on after a short read would send
        // data past the end of the stream.
        if (n == 0 || static_cast<size_t>(n) < kChunk) break;
    }
    return ReadReply(reply);
}
