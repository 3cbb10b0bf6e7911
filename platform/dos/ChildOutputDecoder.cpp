#include "platform/dos/ChildOutputDecoder.h"
#include "platform/screen/CodePage866.h"

namespace {
constexpr uint8_t kEsc = 0x1B, kBel = 0x07, kCan = 0x18, kSub = 0x1A;
constexpr uint16_t kMaxCsiLength = 64;  // longer parameter runs are consumed, never a mode

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// A byte taken as code page 866 (or a control), with the character it shows.
TChildOutputDecoder::TCall Teletype(uint8_t b) {
    return {TChildOutputDecoder::kTeletype, b, b < 0x80 ? char32_t(b) : Cp866ToUnicode(b)};
}
}  // namespace

void TChildOutputDecoder::Reset() { *this = TChildOutputDecoder(); }

int TChildOutputDecoder::TakeHeld(TCall* out) {
    int count = 0;
    if (state_ == kUtf8)
        for (int k = 0; k < heldCount_; ++k) out[count++] = Teletype(held_[k]);
    heldCount_ = needed_ = 0;
    return count;
}

// A byte in the ground state (or taken afresh after a sequence ended).
int TChildOutputDecoder::Ground(uint8_t b, TCall* out) {
    state_ = kGround;
    if (b == kEsc) {
        state_ = kEscape;
        return 0;
    }
    if (b < 0xC2 || b > 0xF4) {  // ASCII, controls, lone continuations, never-lead bytes
        if (b >= 0x80 && text_ == kTextUnknown) text_ = kTextCp866;
        out[0] = Teletype(b);
        return 1;
    }
    state_ = kUtf8;
    held_[0] = b;
    heldCount_ = 1;
    needed_ = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    return 0;
}

int TChildOutputDecoder::Step(uint8_t b, TCall* out) {
    switch (state_) {
        case kGround: return Ground(b, out);

        case kUtf8: {
            // The second byte's range excludes overlong forms, surrogates and
            // characters past U+10FFFF.
            bool fits = IsContinuation(b);
            if (fits && heldCount_ == 1) {
                uint8_t lead = held_[0];
                if (lead == 0xE0)
                    fits = b >= 0xA0;
                else if (lead == 0xED)
                    fits = b <= 0x9F;
                else if (lead == 0xF0)
                    fits = b >= 0x90;
                else if (lead == 0xF4)
                    fits = b <= 0x8F;
            }
            if (!fits) {
                if (text_ == kTextUnknown) text_ = kTextCp866;
                int count = TakeHeld(out);
                return count + Ground(b, out + count);
            }
            held_[heldCount_++] = b;
            if (--needed_ > 0) return 0;
            char32_t ch = heldCount_ == 2   ? char32_t(held_[0] & 0x1F)
                          : heldCount_ == 3 ? char32_t(held_[0] & 0x0F)
                                            : char32_t(held_[0] & 0x07);
            for (int k = 1; k < heldCount_; ++k) ch = (ch << 6) | (held_[k] & 0x3F);
            int cp866 = UnicodeToCp866(ch);
            if (cp866 >= 0) {
                if (text_ == kTextUnknown) text_ = kTextUtf8;
                heldCount_ = 0;
                state_ = kGround;
                out[0] = {kTeletype, uint8_t(cp866), ch};
                return 1;
            }
            // Code page 866 text often reads as UTF-8 of other scripts ("файл" as
            // a CJK character): in a report that has shown code page 866 bytes
            // such a sequence is bytes. Otherwise a character the code page lacks
            // is one mark, never its bytes as glyphs.
            if (text_ == kTextCp866) {
                int count = TakeHeld(out);
                state_ = kGround;
                return count;
            }
            heldCount_ = 0;
            state_ = kGround;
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
