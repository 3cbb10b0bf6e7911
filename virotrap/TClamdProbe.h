// Asking a daemon who it is before sending it files: its VERSION (which must be
// clamd's) and from its STATS how many threads it scans with. Used at the start
// and, for a daemon that is gone, to tell when it answers again.
#pragma once
#include "virotrap/TClamdAddress.h"
#include "virotrap/TClamdConnection.h"

#include <cstdint>
#include <string>

struct TClamdProbe {
    enum TKind {
        pbAnswered,  // Version and Sessions are set
        pbNotTaken,  // the daemon did not take the connection in time (its queue may be full)
        pbFailed,    // Error says why
    };
    TKind Kind = pbFailed;
    std::string Version;
    unsigned Sessions = 0;
    std::string Error;
};

// maxSessions bounds the sessions one daemon gets: its MaxThreads and one more
// (while a thread scans, the next stream is on its way), or maxSessions when
// STATS does not tell.
TClamdProbe ProbeClamd(const TClamdAddress& address, const TClamdTimes& times, unsigned maxSessions,
                       const TReportTexts& texts, int cancelFd = -1);

// True when a daemon answers PING on a fresh connection within the timeout.
bool ClamdAnswersPing(const TClamdAddress& address, int timeoutMs, int cancelFd = -1);

// A VERSION reply "ClamAV 1.4.6/27496/Tue Dec 22 09:30:51 2026" in its parts:
// the engine, the database's number ("" when the reply has none) and when the
// database was published (seconds since the epoch, UTC; 0 when unknown).
struct TClamdVersion {
    std::string Engine;
    std::string Database;
    int64_t Published = 0;
};
TClamdVersion ParseClamdVersion(const std::string& version);

// When the signatures of a VERSION reply were published; 0 when it carries no date.
inline int64_t ClamdVersionTime(const std::string& version) { return ParseClamdVersion(version).Published; }

// "THREADS: live 1  idle 0 max 10 idle-timeout 30" -> 10; 0 when absent.
unsigned MaxThreadsFromStats(const std::string& stats);
