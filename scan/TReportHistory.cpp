/*
 * Fills a ring of rows that is allocated at the first Push; Clear must set a width before that,
 * since at width 0 Push keeps nothing.
 */
#include "scan/TReportHistory.h"
#include <algorithm>
#include <new>
#include "platform/bios/TextColors.h"

TReportHistory::TReportHistory(int capacity) : capacity_(std::max(capacity, 1)) {}

void TReportHistory::Clear(int width) {
    width = std::max(width, 0);
    // At an unchanged width the block is reused, and an earlier failed allocation is not tried
    // again.
    if (width != width_) {
        rows_.reset();
        failed_ = false;
    }
    width_ = width;
    end_ = 0;
    count_ = 0;
    ++generation_;
}

void TReportHistory::Push(const uint16_t* cells, int width) {
    if (width_ == 0) return;
    if (!rows_) {
        if (failed_) return;
        rows_.reset(new (std::nothrow) uint16_t[size_t(capacity_) * size_t(width_)]);
        if (!rows_) {
            failed_ = true;
            return;
        }
    }
    // With a capacity of 10000, row 10003 goes to slot 3, over row 3.
    uint16_t* row = rows_.get() + size_t(end_ % uint64_t(capacity_)) * size_t(width_);
    int n = std::clamp(width, 0, width_);
    std::copy_n(cells, n, row);
    if (n < width_)
        std::fill(row + n, row + width_,
                  uint16_t((n > 0 ? cells[n - 1] & 0xFF00 : TextAttrOf(tcLightGray, tcBlack) << 8) | ' '));
    ++end_;
    if (count_ < uint64_t(capacity_)) ++count_;
}
