// A daemon's host name is resolved within a deadline; numeric addresses never
// reach the resolver. The resolver is replaced by ones that count, fail or hang.
#include <gtest/gtest.h>

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "virotrap/THostLookup.h"

namespace {

TEST(HostLookup, NumericAddressesNeverReachTheResolver) {
    std::atomic<int> calls{0};
    TResolver counting = [&](const char* host, const char* port, const addrinfo* hints, addrinfo** out) {
        ++calls;
        return getaddrinfo(host, port, hints, out);
    };
    for (const char* host : {"127.0.0.1", "::1", "10.1.2.3", "fe80::1"}) {
        THostLookup found = LookUpHost(host, 3310, 1000, counting);
        ASSERT_EQ(found.Kind, THostLookup::hlOk) << host;
        ASSERT_NE(found.List, nullptr);
        EXPECT_EQ(
            ntohs(found.List->ai_family == AF_INET ? reinterpret_cast<sockaddr_in*>(found.List->ai_addr)->sin_port
                                                   : reinterpret_cast<sockaddr_in6*>(found.List->ai_addr)->sin6_port),
            3310)
            << host;
    }
    EXPECT_EQ(calls, 0);
    // A name goes to the resolver, once.
    THostLookup found = LookUpHost("localhost", 3310, 60000, counting);
    EXPECT_EQ(found.Kind, THostLookup::hlOk);
    EXPECT_EQ(calls, 1);
}

TEST(HostLookup, ResolverFailureAndHang) {
    TResolver failing = [](const char*, const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; };
    THostLookup failed = LookUpHost("nonexistent.invalid", 3310, 60000, failing);
    EXPECT_EQ(failed.Kind, THostLookup::hlFailed);
    EXPECT_EQ(failed.Code, EAI_NONAME);

    // A resolver that answers only when the test lets it: the lookup gives up at
    // its deadline, and the late answer is freed by the helper alone.
    struct {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Released = false, Returned = false;
    } gate;
    TResolver hanging = [&](const char*, const char* port, const addrinfo* hints, addrinfo** out) {
        std::unique_lock<std::mutex> hold(gate.Lock);
        gate.Changed.wait(hold, [&] { return gate.Released; });
        int rc = getaddrinfo("127.0.0.1", port, hints, out);
        gate.Returned = true;
        gate.Changed.notify_all();
        return rc;
    };
    THostLookup late = LookUpHost("slow.example", 3310, 100, hanging);
    EXPECT_EQ(late.Kind, THostLookup::hlTimedOut);
    EXPECT_EQ(late.List, nullptr);
    std::unique_lock<std::mutex> hold(gate.Lock);
    gate.Released = true;
    gate.Changed.notify_all();
    gate.Changed.wait(hold, [&] { return gate.Returned; });
}

}  // namespace
