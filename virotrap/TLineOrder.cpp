/*
 * Holds lines by their order number and prints them once Release says that every lower number is
 * done. Whichever thread calls Release first does the printing, and later callers just raise done_
 * and leave. Both waits sleep on printed_, which is signalled after each round of printing.
 */
#include "virotrap/TLineOrder.h"
#include "virotrap/TReport.h"

void TLineOrder::Add(uint64_t order, std::vector<std::string> lines) {
    if (lines.empty()) return;
    std::lock_guard<std::mutex> hold(lock_);
    count_ += lines.size();
    auto& at = held_[order];
    for (auto& line : lines) at.push_back(std::move(line));
}

void TLineOrder::Release(uint64_t done) {
    std::unique_lock<std::mutex> hold(lock_);
    if (done > done_) done_ = done;
    if (printing_) return;  // the thread printing takes these too
    printing_ = true;
    for (;;) {
        std::vector<std::string> ready;
        while (!held_.empty() && held_.begin()->first < done_) {
            for (auto& line : held_.begin()->second) ready.push_back(std::move(line));
            held_.erase(held_.begin());
        }
        // Taken before the lock is dropped: done_ may rise during printing, and lines below the
        // new value would not be in this round.
        uint64_t to = done_;
        if (ready.empty()) {
            printedTo_ = to;
            printing_ = false;
            printed_.notify_all();
            return;
        }
        hold.unlock();
        for (const auto& line : ready) report_.Line(line);
        hold.lock();
        // Lowered only after printing, so lines on their way out still count against kMostHeld.
        count_ -= ready.size();
        printedTo_ = to;
        printed_.notify_all();
    }
}

void TLineOrder::WaitTurn(uint64_t order) {
    std::unique_lock<std::mutex> hold(lock_);
    printed_.wait(hold, [&] { return printedTo_ >= order && !printing_; });
}

void TLineOrder::WaitRoom() {
    if (count_.load(std::memory_order_relaxed) < kMostHeld) return;
    std::unique_lock<std::mutex> hold(lock_);
    printed_.wait(hold, [&] { return count_ < kMostHeld; });
}
