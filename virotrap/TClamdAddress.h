// Where a clamd daemon listens: a Unix socket path or a TCP HOST:PORT, as the
// user writes it after /c:, and where the local daemon's socket is configured.
#pragma once
#include <string>
#include <vector>
#include "virotrap/TReportTexts.h"

struct TClamdAddress {
    enum TKind { akUnix, akTcp };
    TKind Kind = akUnix;
    std::string Path;   // akUnix
    std::string Host;   // akTcp: a name or a numeric address, without brackets
    unsigned Port = 0;  // akTcp
    std::string Text;   // as given, for messages

    bool operator==(const TClamdAddress& other) const = default;
};

// One address: text containing '/' is a socket path; anything else must be
// HOST:PORT (an IPv6 host in brackets, [::1]:3310). False with error set, in
// the language of t.
bool ParseClamdAddress(const std::string& text, TClamdAddress& address, std::string& error,
                       const TReportTexts& t = ReportTexts(false));

// A comma-separated list of addresses, appended to list; empty items are skipped.
bool ParseClamdAddressList(const std::string& text, std::vector<TClamdAddress>& list, std::string& error,
                           const TReportTexts& t = ReportTexts(false));

// The local daemon's socket: the (last) LocalSocket line of the given clamd.conf,
// else the first Debian default that is a socket (/var/run/clamav/clamd.ctl, /run/clamav/clamd.ctl).
// Empty when there is none.
std::string LocalClamdSocket(const std::string& configPath = "/etc/clamav/clamd.conf");
