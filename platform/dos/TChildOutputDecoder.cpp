#include "platform/dos/TChildOutputDecoder.h"
#include "platform/screen/CodePage866.h"

namespace {
constexpr uint8_t kEsc = 0x1B, kBel = 0x07, kCan = 0x18, kSub = 0x1A;
constexpr uint16_t kMaxCsiLength = 64;  // longer parameter runs are consumed, never a mode

// A byte taken as code page 866 (or a control), with the character it shows.
TChildOutputDecoder::TCall Teletype(uint8_t b) {
    return {TChildOutputDecoder::kTeletype, b, b < 0x80 ? char32_t(b) : Cp866ToUnicode(b)};
}
}  // namespace

void TChildOutputDecoder::Reset() { *this = TChildOutputDecoder(); }

int TChildOutputDecoder::HeldBytes(size_t n, TCall* out) {
    for (size_t k = 0; k < n; ++k) out[k] = Teletype(utf8_.Bytes()[k]);
    return int(n);
}

int TChildOutputDecoder::TakeHeld(TCall* out) { return state_ == kUtf8 ? HeldBytes(utf8_.Finish(), out) : 0; }

// A byte in the ground state (or taken afresh after a sequence ended).
int TChildOutputDecoder::Ground(uint8_t b, TCall* out) {
    state_ = kGround;
    if (b == kEsc) {
        state_ = kEscape;
        return 0;
    }
    if (b >= 0x80) {
        if (utf8_.Take(b) == TUtf8Decoder::kMore) {
            state_ = kUtf8;
            return 0;
        }
        // A lone continuation or a byte that starts nothing.
        if (text_ == kTextUnknown) text_ = kTextCp866;
    }
    out[0] = Teletype(b);
    return 1;
}

int TChildOutputDecoder::Step(uint8_t b, TCall* out) {
    switch (state_) {
        case kGround: return Ground(b, out);

        case kUtf8: {
            TUtf8Decoder::TStatus status = utf8_.Take(b);
            if (status == TUtf8Decoder::kMore) return 0;
            state_ = kGround;
            if (status != TUtf8Decoder::kChar) {
                // Bytes that make no character: code page 866 text; the byte
                // that broke them off is taken afresh.
                if (text_ == kTextUnknown) text_ = kTextCp866;
                int count = HeldBytes(utf8_.Size(), out);
                return count + Ground(b, out + count);
            }
            char32_t ch = utf8_.Char();
            int cp866 = UnicodeToCp866(ch);
            if (cp866 >= 0) {
                if (text_ == kTextUnknown) text_ = kTextUtf8;
                out[0] = {kTeletype, uint8_t(cp866), ch};
                return 1;
            }
            // Code page 866 text often reads as UTF-8 of other scripts ("файл" as
            // a CJK character): in a report that has shown code page 866 bytes
            // such a sequence is bytes. Otherwise a character the code page lacks
            // is one mark, never its bytes as glyphs.
            if (text_ == kTextCp866) return HeldBytes(utf8_.Size(), out);
            out[0] = {kTeletype, uint8_t(kCp866Replacement), ch};
            return 1;
        }

        case kEscape:
        case kEscapeIntermediate:
            if (b == kCan || b == kSub) {
                state_ = kGround;
                return 0;
            }
            if (state_ == kEscapeIntermediate) {
                if (b >= 0x20 && b <= 0x2F) return 0;
                if (b >= 0x30 && b <= 0x7E)
                    state_ = kGround;
                else
                    return Ground(b, out);
                return 0;
            }
            if (b == '[') {
                state_ = kCsi;
                modeForm_ = false;
                modeDigits_ = false;
                modeValue_ = 0;
                csiLength_ = 0;
                return 0;
            }
            if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
                state_ = kString;
                stringLength_ = 0;
                return 0;
            }
            if (b >= 0x20 && b <= 0x2F) {
                state_ = kEscapeIntermediate;
                return 0;
            }
            if (b >= 0x30 && b <= 0x7E) {
                state_ = kGround;
                return 0;
            }
            return Ground(b, out);

        case kCsi:
            if (b >= 0x40 && b <= 0x7E) {  // the final byte
                state_ = kGround;
                if (b == 'h' && modeForm_ && modeDigits_) {
                    out[0] = {kSetMode, uint8_t(modeValue_), 0};
                    return 1;
                }
                return 0;
            }
            if (b == kCan || b == kSub) {
                state_ = kGround;
                return 0;
            }
            if (b < 0x20 || b > 0x7E) return Ground(b, out);
            if (b < 0x30) {  // an intermediate: still a sequence, never a mode
                modeForm_ = false;
                csiLength_ = 1;
                return 0;
            }
            if (csiLength_ == 0) {
                modeForm_ = b == '=';
                csiLength_ = 1;
                return 0;
            }
            if (csiLength_ < kMaxCsiLength)
                ++csiLength_;
            else
                modeForm_ = false;
            if (b >= '0' && b <= '9' && modeForm_) {
                modeDigits_ = true;
                modeValue_ = uint16_t(modeValue_ * 10 + (b - '0'));
                if (modeValue_ > 255) modeForm_ = false;
            } else {
                modeForm_ = false;
            }
            return 0;

        case kString:
            if (b == kBel || b == kCan || b == kSub) {
                state_ = kGround;
                return 0;
            }
            if (b == kEsc) {
                state_ = kStringEscape;
                return 0;
            }
            if (++stringLength_ > kMaxStringLength) return Ground(b, out);
            return 0;

        case kStringEscape:
            // ESC \ is the string terminator; ESC and anything else ends the string
            // and starts a new sequence.
            if (b == '\\') {
                state_ = kGround;
                return 0;
            }
            state_ = kEscape;
            return Step(b, out);
    }
    return 0;
}
