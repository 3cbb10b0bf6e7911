// A set of the commands 0 to 255 that can be disabled; higher numbers are
// always enabled.
#pragma once
#include <bitset>
#include <cstdint>

class TCommandSet {
public:
    bool Has(uint16_t cmd) const { return cmd > 255 || bits_[cmd]; }
    void EnableCmd(uint16_t cmd) {
        if (cmd <= 255) bits_.set(cmd);
    }
    void DisableCmd(uint16_t cmd) {
        if (cmd <= 255) bits_.reset(cmd);
    }
    void EnableAll() { bits_.set(); }
    friend bool operator==(const TCommandSet& a, const TCommandSet& b) { return a.bits_ == b.bits_; }

private:
    std::bitset<256> bits_;
};
