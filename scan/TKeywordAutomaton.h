// A multi-keyword matcher (Aho-Corasick, as a full transition table) that finds,
// one byte at a time, which rule groups have a keyword ending at the current byte.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "scan/ReportKeywords.h"

class TKeywordAutomaton {
public:
    // A match position packs the row of its state in the table (high bits) and
    // the rules of every keyword that ends there (low byte). 0 is the start.
    using TPosition = uint32_t;
    static constexpr TPosition StartPosition = 0;

    explicit TKeywordAutomaton(std::span<const TReportKeyword> keywords);

    // The automaton of the report keywords, built on first use.
    static const TKeywordAutomaton& Report();

    TPosition Step(TPosition at, uint8_t c) const { return table_[(at >> 8) + classOf_[c]]; }
    static uint8_t Rules(TPosition at) { return static_cast<uint8_t>(at & 0xFF); }

private:
    std::array<uint8_t, 256> classOf_{};  // byte -> column; 0 for bytes in no keyword
    std::size_t classCount_ = 1;
    std::vector<TPosition> table_;  // row-major, classCount_ columns per state
};
