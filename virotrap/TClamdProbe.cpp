/*
 * Asks a daemon single commands, each on its own connection, and turns the replies into what the
 * pool needs to know. ProbeClamd lets VERSION decide whether the daemon is usable, while STATS
 * merely refines the number of sessions. The parsers below work on plain strings and report
 * missing parts as 0 or empty instead of failing.
 */
#include "virotrap/TClamdProbe.h"

#include "virotrap/TClamdReply.h"

#include <algorithm>
#include <ctime>

namespace {

// One command on a fresh connection, outside a session.
TClamdConnection::TResult AskOne(const TClamdAddress& address, const std::string& command, const TClamdTimes& times,
                                 const TReportTexts& texts, int cancelFd, std::string& reply, std::string& error) {
    TClamdConnection connection;
    connection.SetTimes(times);
    connection.SetTexts(texts);
    connection.SetCancel(cancelFd);
    TClamdConnection::TResult result = connection.Connect(address);
    if (result == TClamdConnection::crOk) result = connection.Command(command, reply);
    // Error is written on failure only, so a successful call leaves the caller's text as it was.
    if (result != TClamdConnection::crOk) error = connection.Error();
    return result;
}

}  // namespace

unsigned MaxThreadsFromStats(const std::string& stats) {
    size_t line = stats.find("THREADS:");
    if (line == std::string::npos) return 0;
    size_t max = stats.find(" max ", line);
    size_t eol = stats.find('\n', line);
    // A " max " found beyond the end of the THREADS line belongs to something else and does not
    // count.
    if (max == std::string::npos || (eol != std::string::npos && max > eol)) return 0;
    unsigned value = 0;
    // Skips the five characters of " max ". Capping after each digit keeps the product from
    // overflowing, however long the number is.
    for (size_t i = max + 5; i < stats.size() && stats[i] >= '0' && stats[i] <= '9'; ++i)
        value = std::min(value * 10 + static_cast<unsigned>(stats[i] - '0'), 100000u);
    return value;
}

TClamdProbe ProbeClamd(const TClamdAddress& address, const TClamdTimes& times, unsigned maxSessions,
                       const TReportTexts& texts, int cancelFd) {
    TClamdProbe probe;
    std::string version, stats;
    TClamdConnection::TResult asked = AskOne(address, "VERSION", times, texts, cancelFd, version, probe.Error);
    if (asked != TClamdConnection::crOk) {
        probe.Kind = asked == TClamdConnection::crNotAccepted ? TClamdProbe::pbNotTaken : TClamdProbe::pbFailed;
        return probe;
    }
    // Kind is still pbFailed here, its default, so a foreign reply counts as a failure.
    if (version.compare(0, 7, "ClamAV ") != 0) {
        probe.Error = FillText(texts.UnexpectedReply, ClamdPrintable(version));
        return probe;
    }
    probe.Version = ClamdPrintable(version);
    std::string ignored;
    unsigned threads = 0;
    // A failed STATS does not fail the probe: its error goes to ignored and threads stays 0.
    if (AskOne(address, "STATS", times, texts, cancelFd, stats, ignored) == TClamdConnection::crOk)
        threads = MaxThreadsFromStats(stats);
    maxSessions = std::max(1u, maxSessions);
    // With 10 threads and maxSessions 32 this gives 11, with maxSessions 4 it gives 4.
    probe.Sessions = threads ? std::min(threads + 1, maxSessions) : maxSessions;
    probe.Kind = TClamdProbe::pbAnswered;
    return probe;
}

// Connecting and being accepted each get timeoutMs; the other times keep their defaults. Any
// failure gives false, without a reason.
bool ClamdAnswersPing(const TClamdAddress& address, int timeoutMs, int cancelFd) {
    TClamdTimes times;
    times.ConnectMs = timeoutMs;
    times.AcceptMs = timeoutMs;
    std::string reply, error;
    return AskOne(address, "PING", times, ReportTexts(false), cancelFd, reply, error) == TClamdConnection::crOk &&
           reply == "PONG";
}

TClamdVersion ParseClamdVersion(const std::string& version) {
    TClamdVersion parts;
    size_t first = version.find('/');
    parts.Engine = version.substr(0, first);
    if (first == std::string::npos) return parts;
    size_t second = version.find('/', first + 1);
    // For "ClamAV 1.4.6/27496/Tue ..." the slashes are at 12 and 18, so the number takes 18 - 12 -
    // 1 = 5 characters.
    parts.Database = version.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second == std::string::npos) return parts;
    // The date after the second slash: "Tue Dec 22 09:30:51 2026".
    tm when{};
    const char* end = strptime(version.c_str() + second + 1, "%a %b %d %H:%M:%S %Y", &when);
    // The date counts only when strptime used up the whole text; otherwise Published stays 0.
    // timegm reads it as UTC, whatever the local time zone.
    if (end && *end == '\0') parts.Published = static_cast<int64_t>(timegm(&when));
    return parts;
}
