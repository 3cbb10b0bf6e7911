// UTF-8 both ways, the one decoder of the programs. A character is a Unicode
// scalar value (U+0000 to U+10FFFF, no surrogates) in its shortest form; any
// other byte is no character and comes back as it was, for the caller to show,
// keep or replace by its own rules. The decoder takes one byte at a time and
// holds at most the four bytes of one character: nothing is allocated, so it
// may sit on the hottest path (the scanner's output) and in the scanner itself.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The bytes a character starting with lead takes (1 for ASCII and for a byte
// that starts none); for walking text already known to be UTF-8.
constexpr size_t Utf8Length(uint8_t lead) { return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }
constexpr bool IsUtf8Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

class TUtf8Decoder {
public:
    enum TStatus : uint8_t {
        kMore,     // the byte is held: a character is under way
        kChar,     // the byte ends a character: Char(), its bytes Bytes()
        kInvalid,  // the byte starts no character (a continuation, C0, C1, F5 to FF): Bytes() is that byte
        kBroken,   // the byte cannot go on with what was held: Bytes() are the held bytes, which make no
                   // character; the byte itself was not taken and is to be given again
    };

    TStatus Take(uint8_t b) {
        if (need_ == 0) {
            bytes_[0] = b;
            size_ = 1;
            if (b < 0x80) {
                char_ = b;
                return kChar;
            }
            uint32_t lead = Lead(b);
            if (lead == 0) return kInvalid;
            need_ = uint8_t(lead);
            lo_ = uint8_t(lead >> 8);
            hi_ = uint8_t(lead >> 16);
            char_ = b & (lead >> 24);
            return kMore;
        }
        if (b < lo_ || b > hi_) {
            need_ = 0;
            return kBroken;
        }
        bytes_[size_++] = b;
        char_ = char_ << 6 | (b & 0x3F);
        lo_ = kLo;
        hi_ = kHi;
        return --need_ == 0 ? kChar : kMore;
    }

    // The end of the input: a character under way makes none. Returns how many
    // bytes it had (Bytes()), 0 when none was under way.
    size_t Finish() {
        if (need_ == 0) return 0;
        need_ = 0;
        return size_;
    }

    // A character is under way.
    bool Pending() const { return need_ != 0; }
    char32_t Char() const { return char_; }
    // The bytes of the last character, or of what made none.
    const uint8_t* Bytes() const { return bytes_; }
    size_t Size() const { return size_; }

    void Reset() { *this = TUtf8Decoder(); }

    // The rules both forms follow: for a byte 0x80 to 0xFF, the bytes still to
    // come after it, the range of the next one (which leaves out overlong forms,
    // surrogates and anything past U+10FFFF) and its bits of the character,
    // packed as need | lo << 8 | hi << 16 | mask << 24; 0 for a byte that
    // leads no character.
    static uint32_t Lead(uint8_t b) { return kLeads[b - 0x80]; }
    static constexpr uint8_t kLo = 0x80, kHi = 0xBF;  // the range of a byte after the second

private:
    static constexpr std::array<uint32_t, 128> kLeads = [] {
        std::array<uint32_t, 128> t{};
        for (uint32_t b = 0xC2; b <= 0xF4; ++b) {
            uint32_t need = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
            uint32_t lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
            uint32_t hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
            uint32_t mask = need == 1 ? 0x1F : need == 2 ? 0x0F : 0x07;
            t[b - 0x80] = need | lo << 8 | hi << 16 | mask << 24;
        }
        return t;
    }();

    uint8_t bytes_[4] = {};
    uint8_t size_ = 0;
    uint8_t need_ = 0;  // bytes still to come of the character under way
    uint8_t lo_ = kLo, hi_ = kHi;
    char32_t char_ = 0;
};

// What starts at one place of a text.
struct TUtf8Char {
    enum TKind : uint8_t {
        kValid,       // a character of Length bytes
        kInvalid,     // Length bytes that make no character, of which the first starts none
        kUnfinished,  // the text ends inside a character: its Length bytes so far
    };
    TKind Kind;
    uint8_t Length;
    char32_t Char;  // of a valid one
};

// What starts at text[at] (at < text.size()): the decoder's rules over a whole
// text, without its state.
inline TUtf8Char Utf8CharAt(std::string_view text, size_t at) {
    uint8_t b = uint8_t(text[at]);
    if (b < 0x80) return {TUtf8Char::kValid, 1, b};
    uint32_t lead = TUtf8Decoder::Lead(b);
    if (lead == 0) return {TUtf8Char::kInvalid, 1, 0};
    size_t need = lead & 0xFF;
    uint8_t lo = uint8_t(lead >> 8), hi = uint8_t(lead >> 16);
    char32_t ch = b & (lead >> 24);
    for (size_t k = 1; k <= need; ++k) {
        if (at + k >= text.size()) return {TUtf8Char::kUnfinished, uint8_t(k), 0};
        uint8_t c = uint8_t(text[at + k]);
        if (c < lo || c > hi) return {TUtf8Char::kInvalid, uint8_t(k), 0};
        ch = ch << 6 | (c & 0x3F);
        lo = TUtf8Decoder::kLo;
        hi = TUtf8Decoder::kHi;
    }
    return {TUtf8Char::kValid, uint8_t(need + 1), ch};
}

// Writes the UTF-8 form of ch into out (at least 4 bytes); returns its length.
int EncodeUtf8(char32_t ch, char* out);
