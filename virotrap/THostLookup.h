// A daemon's HOST:PORT turned into socket addresses within a deadline. A
// numeric address is converted on the spot and never reaches the resolver; a
// name is resolved on a helper thread, so a DNS server that does not answer
// costs the deadline, never a hung start. A helper that outlives its deadline
// frees its own result when its lookup finally returns.
#pragma once
#include <netdb.h>

#include <functional>
#include <memory>
#include <string>

using TAddressList = std::unique_ptr<addrinfo, void (*)(addrinfo*)>;
// getaddrinfo's signature; tests put a resolver of their own in its place.
using TResolver = std::function<int(const char*, const char*, const addrinfo*, addrinfo**)>;

struct THostLookup {
    enum TKind { hlOk, hlFailed, hlTimedOut };
    TKind Kind = hlFailed;
    int Code = 0;  // hlFailed: getaddrinfo's EAI_ code
    TAddressList List{nullptr, freeaddrinfo};
};

THostLookup LookUpHost(const std::string& host, unsigned port, int timeoutMs, const TResolver& resolver = getaddrinfo);
