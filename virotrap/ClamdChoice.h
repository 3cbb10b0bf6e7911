// Which daemons a scan goes to: those named by /c:, else the local daemon when
// no /d: asks for in-process signatures and its socket answers PING.
#pragma once
#include "virotrap/ClamdAddress.h"

#include <string>
#include <vector>

// given: the /c: values (each may list several, comma-separated). Leaves daemons
// empty when the scan should load signatures in-process. False with error set
// for an address that does not parse, in the language of t.
constexpr const char kClamdConfig[] = "/etc/clamav/clamd.conf";
bool ChooseDaemons(const std::vector<std::string>& given, bool databasesGiven, std::vector<TClamdAddress>& daemons,
                   std::string& error, const std::string& localConfig = kClamdConfig,
                   const TReportTexts& t = ReportTexts(false));
