// One connection to a clamd daemon, speaking its null-terminated ("z") commands.
// Every step has a deadline: connecting, sending and each reply, so a daemon
// that hangs costs a timeout, never a hung scan; so does resolving its name. The socket is non-blocking and
// waited on with poll(); SIGPIPE is never raised (MSG_NOSIGNAL).
#pragma once
#include "virotrap/ClamdAddress.h"

#include <cstdint>
#include <string>
#include <vector>

class TClamdConnection {
public:
    enum TResult {
        crOk,         // a reply was read
        crFailed,     // the connection failed or the daemon closed it (Error says how)
        crTimedOut,   // no reply within the deadline
        crFileError,  // the file could not be read; the connection is closed
    };

    TClamdConnection() = default;
    TClamdConnection(const TClamdConnection&) = delete;
    TClamdConnection& operator=(const TClamdConnection&) = delete;
    ~TClamdConnection();

    bool Connect(const TClamdAddress& address, int timeoutMs);
    bool IsOpen() const { return fd_ >= 0; }
    // Ends a session politely (zEND) and closes.
    void Close();

    void SetReplyTimeout(int ms) { replyTimeoutMs_ = ms; }
    // The language of the reasons a connection fails with.
    void SetTexts(const TReportTexts& texts) { texts_ = &texts; }

    // One command ("PING", "VERSION", "STATS") and its reply, without the NUL.
    TResult Command(const std::string& command, std::string& reply);
    // Starts a session (zIDSESSION); replies then carry "ID: " prefixes.
    bool StartSession();
    bool InSession() const { return inSession_; }
    // Streams the file (zINSTREAM, big-endian length-prefixed chunks, a zero
    // chunk) and reads the reply. Inside a session Id is the request's number.
    TResult Stream(int fd, std::string& reply);
    unsigned LastId() const { return nextId_ - 1; }

    const std::string& Error() const { return error_; }

private:
    bool SendAll(const char* data, size_t size, bool& peerClosed);
    TResult ReadReply(std::string& reply);
    bool Fail(const std::string& what, int err);

    int fd_ = -1;
    bool inSession_ = false;
    unsigned nextId_ = 1;
    int replyTimeoutMs_ = 180000;
    const TReportTexts* texts_ = &ReportTexts(false);
    std::string error_;
    std::vector<char> buffer_;
};
