// Terminal input decoder: any bytes, cut anywhere, with any pauses, decode to
// well-formed events, and nothing stays held once the pause is long enough.
// Control bytes of the input choose each chunk's length and the pause before it.
// The same chunks fed without pauses must decode exactly as one single read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/input/TTermDecoder.h"

namespace {
struct TChunk {
    const uint8_t* Data;
    size_t Size;
    uint64_t GapMs;
};

std::vector<TChunk> Split(const uint8_t* data, size_t size) {
    std::vector<TChunk> chunks;
    size_t pos = 0;
    while (pos < size) {
        uint8_t c = data[pos++];
        size_t len = (c & 0x1F) + 1;
        if (len > size - pos) len = size - pos;
        chunks.push_back({data + pos, len, uint64_t(c >> 5) * 15});  // pauses of 0 to 105 ms
        pos += len;
    }
    return chunks;
}

void Check(const TDecodedInput& in) {
    if (in.Raw.empty() || in.Raw.size() > TTermDecoder::MaxSequence + 1) std::abort();
    uint16_t what = in.Event.What;
    if (what != evKeyDown && what != evMouseDown && what != evMouseUp && what != evMouseMove && what != evMouseWheel)
        std::abort();
    if ((what & evMouse) && (in.Event.Mouse.Where.X < 0 || in.Event.Mouse.Where.Y < 0)) std::abort();
}

std::string Drain(TTermDecoder& d, uint64_t now) {
    std::string log;
    TDecodedInput in;
    while (d.Next(in, now)) {
        Check(in);
        log += char(in.Event.What);
        log += char(in.Event.KeyDown.KeyCode >> 8);
        log += char(in.Event.KeyDown.KeyCode);
        log += char(in.Event.Mouse.Buttons);
        log += in.Raw;
        log += '\n';
    }
    return log;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<TChunk> chunks = Split(data, size);

    // With pauses: what is held is always decided within the timeout.
    TTermDecoder timed;
    uint64_t now = 0;
    for (const TChunk& c : chunks) {
        now += c.GapMs;
        timed.Feed(c.Data, c.Size, now);
        Drain(timed, now);
        int wait = timed.PendingTimeoutMs(now);
        if (wait > int(TTermDecoder::EscTimeoutMs)) std::abort();
        if (wait >= 0) {
            // Asked again when it said, the decoder holds nothing more.
            TTermDecoder later = timed;
            Drain(later, now + uint64_t(wait));
            if (later.PendingTimeoutMs(now + uint64_t(wait)) != -1) std::abort();
        }
    }
    Drain(timed, now + TTermDecoder::EscTimeoutMs);
    if (timed.PendingTimeoutMs(now + TTermDecoder::EscTimeoutMs) != -1) std::abort();

    // Without pauses, where the reads were cut does not matter.
    if (size >= TTermDecoder::MaxDecoded) return 0;
    TTermDecoder cut, whole;
    std::string cutLog, bytes;
    for (const TChunk& c : chunks) {
        cut.Feed(c.Data, c.Size, 0);
        cutLog += Drain(cut, 0);
        bytes.append(reinterpret_cast<const char*>(c.Data), c.Size);
    }
    cutLog += Drain(cut, TTermDecoder::EscTimeoutMs);
    whole.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
    std::string wholeLog = Drain(whole, 0);
    wholeLog += Drain(whole, TTermDecoder::EscTimeoutMs);
    if (cutLog != wholeLog) std::abort();
    return 0;
}
