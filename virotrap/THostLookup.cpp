#include "virotrap/THostLookup.h"

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
// What the helper thread and the waiting caller share; whoever is last frees it.
struct TPending {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    bool Abandoned = false;  // the caller stopped waiting: the helper frees its result
    int Code = 0;
    addrinfo* List = nullptr;
};
}  // namespace

THostLookup LookUpHost(const std::string& host, unsigned port, int timeoutMs, const TResolver& resolver) {
    THostLookup result;
    std::string service = std::to_string(port);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc == 0) {
        result.Kind = THostLookup::hlOk;
        result.List.reset(list);
        return result;
    }
    if (rc != EAI_NONAME) {
        result.Code = rc;
        return result;
    }
    hints.ai_flags = AI_NUMERICSERV;
    auto pending = std::make_shared<TPending>();
    // The helper takes no signals: one that outlives its deadline must never
    // receive one meant for the program's own signal handling.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        std::thread([pending, host, service, hints, resolver] {
            addrinfo* found = nullptr;
            int code = resolver(host.c_str(), service.c_str(), &hints, &found);
            std::lock_guard<std::mutex> hold(pending->Lock);
            if (pending->Abandoned) {
                if (code == 0 && found) freeaddrinfo(found);
                return;
            }
            pending->Code = code;
            pending->List = code == 0 ? found : nullptr;
            pending->Finished = true;
            pending->Done.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        result.Code = EAI_AGAIN;  // no thread to spare: as if the resolver had failed for now
        return result;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    std::unique_lock<std::mutex> hold(pending->Lock);
    if (!pending->Done.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return pending->Finished; })) {
        pending->Abandoned = true;
        result.Kind = THostLookup::hlTimedOut;
        return result;
    }
    result.Code = pending->Code;
    result.List.reset(pending->List);
    result.Kind = pending->Code == 0 && pending->List ? THostLookup::hlOk : THostLookup::hlFailed;
    if (result.Kind == THostLookup::hlFailed && result.Code == 0) result.Code = EAI_NONAME;
    return result;
}
