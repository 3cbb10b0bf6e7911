/*
 * Lends connections to workers under one mutex: Acquire takes a link out of the free queue, and
 * Release puts it back or closes it when its daemon was dropped meanwhile. Both Release and Drop
 * wake all waiters, who then judge the whole state again. Each acquired link must be released
 * once, also after a Drop.
 */
#include "virotrap/ClamdPool.h"

#include <algorithm>

TClamdPool::TClamdPool(std::vector<std::unique_ptr<TClamdDaemon>> daemons) : daemons_(std::move(daemons)) {
    // Interleaved, so that the first files already spread over every daemon.
    unsigned most = 0;
    for (auto& d : daemons_) most = std::max(most, d->Connections);
    for (unsigned round = 0; round < most; ++round)
        for (size_t i = 0; i < daemons_.size(); ++i)
            if (round < daemons_[i]->Connections) {
                // Links are allocated singly so that the raw pointers in the free queue stay
                // valid. Daemons with 3 and 1 connections are queued as 0, 1, 0, 0.
                links_.push_back(std::make_unique<TClamdLink>());
                links_.back()->Daemon = i;
                free_.push_back(links_.back().get());
            }
    for (auto& d : daemons_) alive_ += d->Alive ? 1 : 0;
}

TClamdLink* TClamdPool::Acquire(uint64_t size, bool& tooLarge) {
    tooLarge = false;
    auto takes = [&](size_t daemon) { return daemons_[daemon]->Alive && size < daemons_[daemon]->RefusedSize.load(); };
    std::unique_lock lock(mutex_);
    for (;;) {
        if (alive_ == 0) return nullptr;
        bool any = false;
        // Busy daemons count too, so a worker waits only while some living daemon could still take
        // the file.
        for (size_t i = 0; i < daemons_.size() && !any; ++i) any = takes(i);
        if (!any) {
            tooLarge = true;
            return nullptr;
        }
        for (auto it = free_.begin(); it != free_.end(); ++it)
            if (takes((*it)->Daemon)) {
                TClamdLink* link = *it;
                free_.erase(it);
                return link;
            }
        freed_.wait(lock);
    }
}

void TClamdPool::Release(TClamdLink* link) {
    std::lock_guard lock(mutex_);
    if (daemons_[link->Daemon]->Alive)
        free_.push_back(link);
    else
        link->Connection.Close();
    // Every waiter looks: each may want another daemon's connection.
    freed_.notify_all();
}

// Closes idle links only; a busy one, the caller's included, is closed by Release.
bool TClamdPool::Drop(size_t daemon) {
    std::lock_guard lock(mutex_);
    if (!daemons_[daemon]->Alive) return false;
    daemons_[daemon]->Alive = false;
    --alive_;
    for (auto it = free_.begin(); it != free_.end();) {
        if ((*it)->Daemon == daemon) {
            (*it)->Connection.Close();
            it = free_.erase(it);
        } else {
            ++it;
        }
    }
    freed_.notify_all();
    return true;
}
