// The scanner output decoder on any bytes, in any split: never more than a few
// calls per byte, the same calls (and characters) whether fed whole or in
// pieces, and a mode set only from ESC [ = n h.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "platform/dos/TChildOutputDecoder.h"

namespace {
using TCalls = std::vector<TChildOutputDecoder::TCall>;

TCalls Decode(const uint8_t* data, size_t size, size_t piece) {
    TChildOutputDecoder decoder;
    TCalls calls;
    auto sink = [&](TChildOutputDecoder::TKind kind, uint8_t b, char32_t ch) {
        calls.push_back({kind, b, ch});
        return true;
    };
    for (size_t i = 0; i < size; i += piece) {
        size_t n = size - i < piece ? size - i : piece;
        if (decoder.Feed(data + i, n, sink) != n) std::abort();
    }
    decoder.Finish(sink);
    return calls;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t piece = size ? 1 + data[0] % 17 : 1;
    TCalls whole = Decode(data, size, size ? size : 1);
    TCalls pieces = Decode(data, size, piece);
    if (whole.size() != pieces.size() || whole.size() > size) std::abort();
    size_t modes = 0, escapes = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (whole[i].Kind != pieces[i].Kind || whole[i].Byte != pieces[i].Byte || whole[i].Char != pieces[i].Char)
            std::abort();
        if (whole[i].Kind == TChildOutputDecoder::kSetMode) ++modes;
    }
    for (size_t i = 0; i < size; ++i) escapes += data[i] == 0x1B;
    if (modes > escapes) std::abort();
    return 0;
}
