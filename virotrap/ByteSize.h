// Sizes as a user writes them and as the report shows them.
#pragma once
#include <cstdint>
#include <string>
#include "virotrap/TReportTexts.h"

// "10", "10K", "10M", "1G" (either case; K, M and G count 1024, 1024² and
// 1024³ bytes), as clamscan and clamd.conf write their limits: a whole number
// of bytes, or of those units. False for anything else and for sizes above
// 2⁶³ - 1 bytes.
bool ParseByteSize(const std::string& text, uint64_t& bytes);

// "1 byte", "68 bytes", "1.5 KB", "12 KB", "734 MB": one decimal below 10, in the
// language of t.
std::string ShownSize(const TReportTexts& t, uint64_t bytes);
