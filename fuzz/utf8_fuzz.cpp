// The UTF-8 decoder on any bytes: fed one byte at a time it hands every byte
// back (as a character's or as bytes that make none), walking the text whole
// gives the same pieces, and each character is what encoding it writes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include "platform/base/Utf8.h"

namespace {
struct TPiece {
    bool Valid;
    char32_t Char;
    std::string Bytes;
    bool operator==(const TPiece&) const = default;
};

void Check(const TPiece& p) {
    if (!p.Valid) return;
    char b[4];
    if (p.Char > 0x10FFFF || (p.Char >= 0xD800 && p.Char <= 0xDFFF)) std::abort();
    if (std::string(b, size_t(EncodeUtf8(p.Char, b))) != p.Bytes) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string back;
    size_t pieces = 0;
    TUtf8Decoder decoder;
    size_t walked = 0;
    auto compare = [&](const TPiece& p) {
        Check(p);
        back += p.Bytes;
        ++pieces;
        // The same piece from the whole-text walk.
        TUtf8Char c = Utf8CharAt(text, walked);
        TPiece w{c.Kind == TUtf8Char::kValid, c.Kind == TUtf8Char::kValid ? c.Char : 0,
                 std::string(text.substr(walked, c.Length))};
        if (!(w == p)) std::abort();
        walked += c.Length;
    };
    auto bytes = [&](size_t n) { return std::string(reinterpret_cast<const char*>(decoder.Bytes()), n); };
    for (size_t i = 0; i < size; ++i) {
        switch (decoder.Take(data[i])) {
            case TUtf8Decoder::kMore: break;
            case TUtf8Decoder::kChar: compare({true, decoder.Char(), bytes(decoder.Size())}); break;
            case TUtf8Decoder::kInvalid: compare({false, 0, bytes(decoder.Size())}); break;
            case TUtf8Decoder::kBroken:
                compare({false, 0, bytes(decoder.Size())});
                --i;
                break;
        }
    }
    if (size_t n = decoder.Finish()) compare({false, 0, bytes(n)});
    if (back != text || walked != size || pieces > size) std::abort();
    return 0;
}
