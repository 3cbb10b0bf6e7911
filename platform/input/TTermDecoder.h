// Decodes the bytes a terminal sends into key and mouse events. Pure: bytes and
// the times they arrived go in, events come out; no I/O and no global state.
//
// A sequence that could still grow (a lone ESC, ESC [ ..., half a UTF-8
// character) is held until its next byte or until EscTimeoutMs have passed since
// it began; then it is decided as it stands: ESC alone is the Esc key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include "platform/input/TMouseTracker.h"
#include "platform/base/Event.h"

struct TDecodedInput {
    TEvent Event;
    std::string Raw;  // the bytes the event came from
};

class TTermDecoder {
public:
    // Long enough for an Alt prefix over a slow link, short enough that Esc feels instant.
    static constexpr uint64_t EscTimeoutMs = 25;
    static constexpr size_t MaxSequence = 64;   // longer escape sequences are skipped
    static constexpr size_t MaxDecoded = 4096;  // undrained events beyond this drop the oldest

    void Feed(const uint8_t* data, size_t n, uint64_t nowMs);
    // The next complete event; false if there is none yet.
    bool Next(TDecodedInput& out, uint64_t nowMs);
    // Milliseconds until a held sequence is decided by time (0: due now), -1 if none.
    int PendingTimeoutMs(uint64_t nowMs) const;

private:
    // One step of the parse: how many bytes it takes, and the event they make.
    struct TStep {
        bool Incomplete = false;
        size_t Len = 0;
        bool HasEvent = false;
        TEvent Event;
    };

    bool Undecided() const { return !held_.empty() || skipping_; }
    void Decode(bool atEnd, uint64_t nowMs);
    void Expire(uint64_t nowMs);
    void Push(const TEvent& event, const uint8_t* raw, size_t len);

    TStep Parse(const uint8_t* p, size_t n, bool atEnd, uint8_t mods, uint64_t nowMs);
    TStep ParseEscape(const uint8_t* p, size_t n, bool atEnd, uint8_t mods, uint64_t nowMs);
    TStep ParseCsi(const uint8_t* p, size_t n, bool atEnd, uint8_t mods, uint64_t nowMs);
    TStep ParseSs3(const uint8_t* p, size_t n, bool atEnd, uint8_t mods);
    TStep ParseUtf8(const uint8_t* p, size_t n, bool atEnd, uint8_t mods);
    TStep Skip(size_t len);  // the rest of an over-long sequence goes unread
    TStep Mouse(int code, bool release, int x, int y, uint8_t mods, size_t len, uint64_t nowMs);

    std::string held_;          // bytes not yet decided
    bool skipping_ = false;     // inside an over-long escape sequence, up to its final byte
    uint64_t heldSinceMs_ = 0;  // when the undecided input began
    std::deque<TDecodedInput> decoded_;
    TMouseTracker mouse_;
};
