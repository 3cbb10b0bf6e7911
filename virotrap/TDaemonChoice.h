// Which daemons a scan goes to: those named (by /c:, or by the settings file's
// Daemon lines), else the local daemon when no database is named (/d: or
// Database lines) and its socket answers PING.
#pragma once
#include "virotrap/TClamdAddress.h"

#include <string>
#include <vector>

struct TDaemonChoice {
    std::vector<TClamdAddress> Daemons;  // empty: the signatures load in-process
    // A line for the report: the local daemon is there but did not answer.
    std::string Notice;
};

// given: the addresses (each may list several, comma-separated). False with
// error set for an address that does not parse, in the language of t.
constexpr const char kClamdConfig[] = "/etc/clamav/clamd.conf";
bool ChooseDaemons(const std::vector<std::string>& given, bool databasesGiven, TDaemonChoice& choice,
                   std::string& error, const std::string& localConfig = kClamdConfig,
                   const TReportTexts& t = ReportTexts(false));
