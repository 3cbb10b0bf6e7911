#include "virotrap/ClamdChoice.h"

#include "virotrap/ClamdEngine.h"

namespace {
// A local daemon answers at once; waiting longer would only delay every
// in-process scan on machines without one.
constexpr int kLocalPingMs = 1000;
}  // namespace

bool ChooseDaemons(const std::vector<std::string>& given, bool databasesGiven, std::vector<TClamdAddress>& daemons,
                   std::string& error, const std::string& localConfig, const TReportTexts& t) {
    daemons.clear();
    for (const std::string& text : given)
        if (!ParseClamdAddressList(text, daemons, error, t)) return false;
    if (!given.empty() && daemons.empty()) {
        error = t.NoDaemonAddress;
        return false;
    }
    if (!given.empty() || databasesGiven) return true;
    std::string socket = LocalClamdSocket(localConfig);
    TClamdAddress local;
    if (!socket.empty() && ParseClamdAddress(socket, local, error) && ClamdAnswersPing(local, kLocalPingMs))
        daemons.push_back(local);
    error.clear();
    return true;
}
