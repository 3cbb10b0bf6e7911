#include "virotrap/TDaemonChoice.h"

#include "virotrap/TClamdConnection.h"

namespace {
// A local daemon answers at once; waiting longer would only delay every
// in-process scan on machines where it is busy or hung.
constexpr int kLocalPingMs = 1000;
}  // namespace

bool ChooseDaemons(const std::vector<std::string>& given, bool databasesGiven, TDaemonChoice& choice,
                   std::string& error, const std::string& localConfig, const TReportTexts& t) {
    choice = TDaemonChoice();
    for (const std::string& text : given)
        if (!ParseClamdAddressList(text, choice.Daemons, error, t)) return false;
    if (!given.empty() && choice.Daemons.empty()) {
        error = t.NoDaemonAddress;
        return false;
    }
    if (!given.empty() || databasesGiven) return true;
    std::string socket = LocalClamdSocket(localConfig);
    TClamdAddress local;
    if (socket.empty() || !ParseClamdAddress(socket, local, error, t)) {
        error.clear();
        return true;
    }
    // Nothing listening there (no daemon running) is the usual case and needs no
    // word; a daemon that takes the connection and does not answer is told.
    TClamdTimes times;
    times.ConnectMs = times.AcceptMs = kLocalPingMs;
    TClamdConnection connection;
    connection.SetTimes(times);
    connection.SetTexts(t);
    std::string reply;
    if (connection.Connect(local) == TClamdConnection::crOk) {
        if (connection.Command("PING", reply) == TClamdConnection::crOk && reply == "PONG")
            choice.Daemons.push_back(local);
        else
            choice.Notice = FillText(t.LocalDaemonSilent, local.Text);
    }
    return true;
}
