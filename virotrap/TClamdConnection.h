// One connection to a clamd daemon, speaking its null-terminated ("z") commands.
// Every step has a deadline: connecting, sending and each reply, so a daemon
// that hangs costs a timeout, never a hung scan; so does resolving its name. The
// socket is non-blocking and waited on with poll(); SIGPIPE is never raised
// (MSG_NOSIGNAL).
//
// A session counts as open only once the daemon has answered a PING in it: clamd
// takes no more connections than its MaxQueue and leaves the rest unread in its
// listen queue, so a connect that succeeds proves nothing. While a reply is
// outstanding for long, the connection asks whether the daemon still lives (a
// PING in the same session, which clamd answers between scans, and one on a
// fresh connection through its watch): a daemon that answers is busy and waited
// for; one that answers nothing is hung.
#pragma once
#include "virotrap/TClamdAddress.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// How long each step of talking to a daemon may take, in milliseconds.
struct TClamdTimes {
    int ConnectMs = 5000;
    // A scan's reply, even from a daemon that answers PING meanwhile; the
    // daemon's own MaxScanTime is 120 s by default.
    int ReplyMs = 180000;
    int AcceptMs = 2000;        // a new session's (or command's) first answer
    int CheckAfterMs = 5000;    // a reply outstanding this long: is the daemon alive?
    int CheckEveryMs = 3000;    // asked again after each sign of life
    int PingMs = 2000;          // an answer to that PING, or the daemon is hung
    int WaitingShownMs = 1000;  // a wait this long is shown on the progress line
};

// "1500 ms", "2 s": a duration for a report line.
std::string ClamdDuration(int ms);

class TClamdConnection {
public:
    enum TResult {
        crOk,           // a reply was read
        crFailed,       // the connection failed or the daemon closed it (Error says how)
        crTimedOut,     // no reply within the deadline (the daemon may still be alive)
        crHung,         // the daemon answered no PING within PingMs: it is hung
        crNotAccepted,  // the daemon has not taken the connection (its queue is full)
        crFileError,    // the file could not be read; the connection is closed
        crProtocol,     // the daemon broke its protocol (two replies, one too long)
    };

    // The daemon's side of a connection's waits: signs of life shared by all
    // connections to one daemon, a fresh connection's PING, the progress line.
    class TWatch {
    public:
        virtual ~TWatch() = default;
        virtual void Waiting(bool on) = 0;  // a wait passed WaitingShownMs (true), then ended
        virtual void Answered() = 0;        // the daemon answered something
        virtual std::chrono::steady_clock::time_point LastAnswer() const = 0;
        virtual void CheckAlive() = 0;  // PING it on a fresh connection, in the background
    };

    TClamdConnection() = default;
    TClamdConnection(const TClamdConnection&) = delete;
    TClamdConnection& operator=(const TClamdConnection&) = delete;
    ~TClamdConnection();

    // crOk, crFailed, or crNotAccepted when a Unix socket's listen queue is full.
    TResult Connect(const TClamdAddress& address);
    bool IsOpen() const { return fd_ >= 0; }
    // Ends a session politely (zEND) and closes.
    void Close();

    void SetTimes(const TClamdTimes& times) { times_ = times; }
    void SetWatch(TWatch* watch) { watch_ = watch; }
    // A descriptor that becomes readable when every wait should end at once.
    void SetCancel(int fd) { cancelFd_ = fd; }
    // The language of the reasons a connection fails with.
    void SetTexts(const TReportTexts& texts) { texts_ = &texts; }

    // Connects and starts a session (zIDSESSION), then waits AcceptMs for the
    // answer to a PING in it: crNotAccepted (and closed) when none comes.
    TResult OpenSession(const TClamdAddress& address);
    bool InSession() const { return inSession_; }
    // One command ("PING", "VERSION", "STATS") outside a session and its reply,
    // without the NUL: crNotAccepted when no answer comes within AcceptMs.
    TResult Command(const std::string& command, std::string& reply);
    // Streams the file (zINSTREAM, big-endian length-prefixed chunks, a zero
    // chunk) and reads the reply, "ID: ..." inside a session.
    TResult Stream(int fd, std::string& reply);
    unsigned LastId() const { return lastId_; }
    // Whether the last Stream handed the whole file to the daemon: a connection
    // that dies after that died with the file in the daemon's hands.
    bool StreamSent() const { return streamSent_; }

    const std::string& Error() const { return error_; }

private:
    enum TWait { wReady, wDeadline, wHung, wCancelled };
    using TClock = std::chrono::steady_clock;

    TWait Await(short events, TClock::time_point deadline, bool pingHere);
    TResult SendAll(const char* data, size_t size, bool& peerClosed);
    TResult ReadReply(std::string& reply, TClock::time_point deadline, bool acceptOnly);
    bool TakeMessage(std::string& message);
    void StartWait();
    void EndWait();
    TResult Fail(const std::string& what, int err, TResult result = crFailed);

    int fd_ = -1;
    int cancelFd_ = -1;
    bool inSession_ = false;
    bool streamSent_ = false;
    unsigned nextId_ = 1;
    unsigned lastId_ = 0;
    std::vector<unsigned> pings_;  // PINGs sent in the session, not yet answered
    std::string inbox_;            // received bytes not yet taken as messages
    TClamdTimes times_;
    TWatch* watch_ = nullptr;
    const TReportTexts* texts_ = &ReportTexts(false);
    std::string error_;
    std::vector<char> buffer_;
    // The wait under way: since when, whether it is shown, the liveness check.
    TClock::time_point waitStart_{}, checkStart_{};
    bool waitShown_ = false;
    bool checking_ = false;
    int checks_ = 0;
};
