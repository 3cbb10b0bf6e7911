#include "scan/TKeywordAutomaton.h"

#include <deque>

TKeywordAutomaton::TKeywordAutomaton(std::span<const TReportKeyword> keywords) {
    // Bytes that occur in no keyword share column 0 and always lead back to the start.
    for (const TReportKeyword& k : keywords)
        for (char ch : k.Text) {
            uint8_t b = static_cast<uint8_t>(ch);
            if (classOf_[b] == 0) classOf_[b] = static_cast<uint8_t>(classCount_++);
        }

    // Trie: child[state * classCount_ + class], 0 meaning none (the root is never a child).
    std::vector<uint32_t> child(classCount_, 0);
    std::vector<uint8_t> output(1, 0);
    for (const TReportKeyword& k : keywords) {
        uint32_t s = 0;
        for (char ch : k.Text) {
            uint32_t& next = child[s * classCount_ + classOf_[static_cast<uint8_t>(ch)]];
            if (next == 0) {
                next = static_cast<uint32_t>(output.size());
                output.push_back(0);
                child.resize(child.size() + classCount_, 0);
            }
            s = child[s * classCount_ + classOf_[static_cast<uint8_t>(ch)]];
        }
        output[s] |= k.Rule;
    }

    // Breadth-first: each state's transitions and outputs follow from its failure
    // state's, which is shallower and so already complete.
    const std::size_t states = output.size();
    std::vector<uint32_t> next(states * classCount_, 0);
    std::vector<uint32_t> fail(states, 0);
    std::deque<uint32_t> queue;
    for (std::size_t a = 0; a < classCount_; ++a)
        if (uint32_t u = child[a]) {
            next[a] = u;
            queue.push_back(u);
        }
    while (!queue.empty()) {
        uint32_t s = queue.front();
        queue.pop_front();
        output[s] |= output[fail[s]];
        for (std::size_t a = 0; a < classCount_; ++a) {
            uint32_t viaFail = next[fail[s] * classCount_ + a];
            if (uint32_t u = child[s * classCount_ + a]) {
                fail[u] = viaFail;
                next[s * classCount_ + a] = u;
                queue.push_back(u);
            } else {
                next[s * classCount_ + a] = viaFail;
            }
        }
    }

    table_.resize(states * classCount_);
    for (std::size_t i = 0; i < table_.size(); ++i)
        table_[i] = (static_cast<TPosition>(next[i] * classCount_) << 8) | output[next[i]];
}

const TKeywordAutomaton& TKeywordAutomaton::Report() {
    static const TKeywordAutomaton automaton(ReportKeywords);
    return automaton;
}
