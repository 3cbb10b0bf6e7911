/*
 * Turns user text into daemon addresses and looks up the local daemon's socket path. The list
 * parser cuts its text at commas and hands each item to the single-address parser, which picks a
 * socket path or a host with port and checks only the form: no name is resolved and no connection
 * made. The socket lookup is separate, and touches the disk to read the configuration and test
 * fallback paths.
 */
#include "virotrap/TClamdAddress.h"

#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <fstream>

namespace {

// Length and digits are checked first because std::stoul accepts signs and leading blanks and
// throws on other text. Five digits cannot overflow; 0 and 65536 fail the range test.
bool ParsePort(const std::string& text, unsigned& port) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    port = static_cast<unsigned>(std::stoul(text));
    return port >= 1 && port <= 65535;
}

bool IsSocket(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

bool ParseClamdAddress(const std::string& text, TClamdAddress& address, std::string& error, const TReportTexts& t) {
    address = TClamdAddress();
    address.Text = text;
    if (text.find('/') != std::string::npos) {
        // The terminating NUL needs a byte too, so a path exactly as long as sun_path is refused.
        if (text.size() >= sizeof(sockaddr_un::sun_path)) {
            error = FillText(t.SocketPathTooLong, text);
            return false;
        }
        // The system would end the path at an embedded NUL and use a different, shorter one.
        if (text.find('\0') != std::string::npos) {
            error = FillText(t.BadSocketPath, text);
            return false;
        }
        address.Kind = TClamdAddress::akUnix;
        address.Path = text;
        return true;
    }
    address.Kind = TClamdAddress::akTcp;
    std::string host, port;
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        // For "[::1]:3310" the bracket closes at index 4 and the colon must be at 5, giving host
        // "::1" and port "3310".
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = FillText(t.BadDaemonAddress, text);
            return false;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        size_t colon = text.rfind(':');
        // A second colon means an IPv6 address without brackets, as in "::1:3310", where the
        // port's start is ambiguous.
        if (colon == std::string::npos || text.find(':') != colon) {
            error = FillText(t.BadDaemonAddress, text);
            return false;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty() || !ParsePort(port, address.Port)) {
        error = FillText(t.BadDaemonAddress, text);
        return false;
    }
    address.Host = host;
    return true;
}

// When an item is bad, the addresses before it have already been appended and stay in the list.
bool ParseClamdAddressList(const std::string& text, std::vector<TClamdAddress>& list, std::string& error,
                           const TReportTexts& t) {
    size_t start = 0;
    // Start may equal the size, for empty text or after a trailing comma; that yields one empty
    // item and the next start ends the loop.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(start, comma - start);
        if (!item.empty()) {
            TClamdAddress address;
            if (!ParseClamdAddress(item, address, error, t)) return false;
            list.push_back(address);
        }
        start = comma + 1;
    }
    return true;
}

std::string LocalClamdSocket(const std::string& configPath) {
    std::string found;
    std::ifstream config(configPath);
    std::string line;
    while (std::getline(config, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        size_t end = line.find_first_of(" \t", start);
        if (end == std::string::npos || line.compare(start, end - start, "LocalSocket") != 0) continue;
        size_t value = line.find_first_not_of(" \t", end);
        size_t last = line.find_last_not_of(" \t\r");
        // With only a carriage return after the keyword, last lies before value, and the path
        // found earlier is kept.
        if (value != std::string::npos && last >= value) found = line.substr(value, last - value + 1);
    }
    if (!found.empty()) return found;
    for (const char* path : {"/var/run/clamav/clamd.ctl", "/run/clamav/clamd.ctl"})
        if (IsSocket(path)) return path;
    return "";
}
