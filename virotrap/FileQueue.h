// The bounded hand-over from the walker to the workers: Push blocks while the
// queue is full (so open files stay few), Pop blocks while it is empty and
// returns false once it is closed and drained.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include "virotrap/Engine.h"

class TFileQueue {
public:
    explicit TFileQueue(size_t capacity) : capacity_(capacity ? capacity : 1) {}
    void Push(TScanFile&& file);
    bool Pop(TScanFile& file);
    void Close();

private:
    size_t capacity_;
    bool closed_ = false;
    std::deque<TScanFile> items_;
    std::mutex lock_;
    std::condition_variable notEmpty_, notFull_;
};
