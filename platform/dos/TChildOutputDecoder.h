// Turns the bytes a child program writes to its terminal into video calls, the
// way a DOS program's output reached the BIOS: one teletype call per character, in code page
// 866, and one set-mode call per ANSI.SYS mode set.
//
//   - A UTF-8 sequence whose character exists in code page 866 becomes that byte.
//     Every other byte is taken as a code page 866 byte already, so invalid UTF-8
//     (text written in code page 866) passes through byte by byte.
//   - A UTF-8 sequence whose character code page 866 lacks (é, an emoji) becomes
//     one '?', unless the output has already shown itself to be code page 866
//     text (its first byte above 0x7F that was not UTF-8 came before any UTF-8
//     character of the code page): there it is that text's bytes, as Cyrillic
//     words in code page 866 often read as UTF-8 of other scripts.
//   - ESC [ = n h, n decimal 0 to 255, is a set-mode call with mode n. A larger n,
//     more than one parameter or any other character in it makes it an ordinary
//     escape sequence.
//   - Every other escape sequence is consumed without a call: CSI ... final,
//     OSC/DCS/SOS/PM/APC strings up to BEL or ST (given up after 4 KiB, or at CAN
//     or SUB), ESC with intermediates and a final. A byte that cannot belong to
//     the sequence ends it and is taken afresh.
//   - Other control bytes (CR, LF, BS, BEL, NUL ...) are teletype calls.
//   - An escape sequence cut off at the end of the output produces nothing;
//     bytes held as a possible UTF-8 sequence come out as code page 866 at Finish.
//
// The state is a few bytes; nothing is allocated. Feed takes a sink callable as
// sink(kind, byte) returning false to stop at once (the rest of the chunk is
// then not decoded); a sink that takes sink(kind, byte, ch) also gets the
// Unicode character a teletype call stands for (its control byte for one below
// 0x20, and é for the '?' that stands for é), so that a reader of the text keeps
// what the screen cannot show.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "platform/base/Utf8.h"

class TChildOutputDecoder {
public:
    enum TKind : uint8_t { kTeletype, kSetMode };
    struct TCall {
        TKind Kind;
        uint8_t Byte;
        char32_t Char;  // of a teletype call: the character it stands for
    };

    // Decodes n bytes; returns how many were consumed (n unless the sink stopped).
    template <class Sink>
    size_t Feed(const uint8_t* data, size_t n, Sink&& sink) {
        TCall calls[kMaxCallsPerByte];
        for (size_t i = 0; i < n; ++i) {
            uint8_t b = data[i];
            if (state_ == kGround && b >= 0x20 && b < 0x7F) {
                if (!Emit(sink, TCall{kTeletype, b, b})) return i + 1;
                continue;
            }
            int count = Step(b, calls);
            for (int k = 0; k < count; ++k)
                if (!Emit(sink, calls[k])) return i + 1;
        }
        return n;
    }

    // As Feed, but each run of printable ASCII, CR and LF met in the ground state
    // goes to run(s, n) in one piece; it stands for one teletype call per byte.
    // run returning false stops at once, as sink does.
    template <class RunSink, class Sink>
    size_t FeedRuns(const uint8_t* data, size_t n, RunSink&& run, Sink&& sink) {
        TCall calls[kMaxCallsPerByte];
        size_t i = 0;
        while (i < n) {
            if (state_ == kGround) {
                size_t j = i;
                while (j < n && InRun(data[j])) ++j;
                if (j > i) {
                    if (!run(data + i, j - i)) return j;
                    i = j;
                    continue;
                }
            }
            int count = Step(data[i++], calls);
            for (int k = 0; k < count; ++k)
                if (!Emit(sink, calls[k])) return i;
        }
        return n;
    }

    // The end of the output: held UTF-8 bytes come out, a cut-off escape does not.
    template <class Sink>
    void Finish(Sink&& sink) {
        TCall calls[kMaxCallsPerByte];
        int count = TakeHeld(calls);
        Reset();
        for (int k = 0; k < count; ++k)
            if (!Emit(sink, calls[k])) return;
    }

    void Reset();

    static constexpr int kMaxCallsPerByte = 4;
    // Bytes that are one teletype call each in the ground state and leave it
    // there: printable ASCII, CR and LF. A table, one load a byte.
    static bool InRun(uint8_t b) { return kInRun[b]; }
    static constexpr size_t kMaxStringLength = 4096;

    // One byte outside the fast path; writes its calls, returns how many.
    int Step(uint8_t b, TCall* out);

private:
    template <class Sink>
    static bool Emit(Sink& sink, const TCall& call) {
        if constexpr (std::is_invocable_v<Sink&, TKind, uint8_t, char32_t>)
            return sink(call.Kind, call.Byte, call.Char);
        else
            return sink(call.Kind, call.Byte);
    }

    static constexpr std::array<bool, 256> kInRun = [] {
        std::array<bool, 256> t{};
        for (int b = 0x20; b < 0x7F; ++b) t[size_t(b)] = true;
        t[0x0D] = t[0x0A] = true;
        return t;
    }();

    enum TState : uint8_t { kGround, kUtf8, kEscape, kEscapeIntermediate, kCsi, kString, kStringEscape };
    // What the output's bytes above 0x7F have shown it to be so far.
    enum TText : uint8_t { kTextUnknown, kTextUtf8, kTextCp866 };

    int Ground(uint8_t b, TCall* out);
    // The first n bytes the UTF-8 decoder holds, as code page 866.
    int HeldBytes(size_t n, TCall* out);
    // What the UTF-8 decoder holds of a character under way, as code page 866.
    int TakeHeld(TCall* out);

    TState state_ = kGround;
    TText text_ = kTextUnknown;
    TUtf8Decoder utf8_;
    // CSI: whether it can still be ESC [ = n h, and n so far.
    bool modeForm_ = false;
    bool modeDigits_ = false;
    uint16_t modeValue_ = 0;
    uint16_t csiLength_ = 0;
    size_t stringLength_ = 0;
};
