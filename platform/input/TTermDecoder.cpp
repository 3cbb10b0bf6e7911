#include "platform/input/TTermDecoder.h"
#include "platform/base/KeyCodes.h"
#include "platform/base/Utf8.h"
#include "platform/input/TermKeyMap.h"
#include "platform/screen/CodePage866.h"

namespace {
constexpr uint8_t kEsc = 0x1B;

bool IsParam(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The numbers of a parameter string "1;5" (missing ones are -1; sub-parameters
// after ':' are ignored; values saturate instead of overflowing).
struct TParams {
    static constexpr int Max = 8;
    int Value[Max] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int Count = 0;
    int operator[](int i) const { return i < Count ? Value[i] : -1; }
};

TParams ParseParams(const uint8_t* p, size_t n) {
    TParams out;
    if (n == 0) return out;
    out.Count = 1;
    bool sub = false;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = p[i];
        if (b == ';') {
            if (out.Count == TParams::Max) break;
            ++out.Count;
            sub = false;
        } else if (b == ':') {
            sub = true;
        } else if (b >= '0' && b <= '9' && !sub) {
            int& v = out.Value[out.Count - 1];
            v = v < 0 ? b - '0' : (v > 99999 ? v : v * 10 + (b - '0'));
        }
    }
    return out;
}

// The key of a "number ~" sequence (vt220, xterm, rxvt and the Linux console).
// shifted: the number is one of the Shift-F3..F10 forms.
bool TildeKey(int n, TTermKey& key, bool& shifted) {
    shifted = false;
    switch (n) {
        case 1:
        case 7: key = TTermKey::Home; return true;
        case 2: key = TTermKey::Ins; return true;
        case 3: key = TTermKey::Del; return true;
        case 4:
        case 8: key = TTermKey::End; return true;
        case 5: key = TTermKey::PgUp; return true;
        case 6: key = TTermKey::PgDn; return true;
        case 23: key = TTermKey::F11; return true;
        case 24: key = TTermKey::F12; return true;
        default: break;
    }
    if (n >= 11 && n <= 15) {
        key = TTermKey(int(TTermKey::F1) + n - 11);
        return true;
    }
    if (n >= 17 && n <= 21) {
        key = TTermKey(int(TTermKey::F6) + n - 17);
        return true;
    }
    // 25, 26, 28, 29, 31..34: F13..F20, which are Shift-F3..F10.
    static constexpr int kShifted[] = {25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 8; ++i)
        if (kShifted[i] == n) {
            key = TTermKey(int(TTermKey::F3) + i);
            shifted = true;
            return true;
        }
    return false;
}

// Arrows, Home, End and F1..F4 by the final byte shared by CSI and SS3.
bool FinalKey(uint8_t final, TTermKey& key) {
    switch (final) {
        case 'A': key = TTermKey::Up; return true;
        case 'B': key = TTermKey::Down; return true;
        case 'C': key = TTermKey::Right; return true;
        case 'D': key = TTermKey::Left; return true;
        case 'H': key = TTermKey::Home; return true;
        case 'F': key = TTermKey::End; return true;
        case 'P': key = TTermKey::F1; return true;
        case 'Q': key = TTermKey::F2; return true;
        case 'R': key = TTermKey::F3; return true;
        case 'S': key = TTermKey::F4; return true;
        default: return false;
    }
}

// rxvt's shifted arrows (CSI) and control arrows (SS3): a, b, c, d.
bool RxvtArrow(uint8_t final, TTermKey& key) {
    static constexpr TTermKey kArrows[] = {TTermKey::Up, TTermKey::Down, TTermKey::Right, TTermKey::Left};
    if (final < 'a' || final > 'd') return false;
    key = kArrows[final - 'a'];
    return true;
}
}  // namespace

void TTermDecoder::Feed(const uint8_t* data, size_t n, uint64_t nowMs) {
    if (n == 0) return;
    // What waited too long is decided before the new bytes: they are a new key press.
    if (Undecided() && nowMs >= heldSinceMs_ + EscTimeoutMs) Expire(nowMs);
    bool wasUndecided = Undecided();
    size_t oldLen = held_.size();
    held_.append(reinterpret_cast<const char*>(data), n);
    Decode(false, nowMs);
    size_t consumed = oldLen + n - held_.size();
    // The held sequence keeps its start when it began before these bytes.
    if (Undecided() && !(wasUndecided && consumed < oldLen)) heldSinceMs_ = nowMs;
}

bool TTermDecoder::Next(TDecodedInput& out, uint64_t nowMs) {
    if (Undecided() && nowMs >= heldSinceMs_ + EscTimeoutMs) Expire(nowMs);
    if (decoded_.empty()) return false;
    out = std::move(decoded_.front());
    decoded_.pop_front();
    return true;
}

int TTermDecoder::PendingTimeoutMs(uint64_t nowMs) const {
    if (!Undecided()) return -1;
    uint64_t due = heldSinceMs_ + EscTimeoutMs;
    return nowMs >= due ? 0 : int(due - nowMs);
}

void TTermDecoder::Expire(uint64_t nowMs) {
    skipping_ = false;
    Decode(true, nowMs);
    skipping_ = false;
    held_.clear();
}

void TTermDecoder::Decode(bool atEnd, uint64_t nowMs) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(held_.data());
    size_t size = held_.size(), pos = 0;
    while (pos < size) {
        if (skipping_) {
            uint8_t b = data[pos];
            if (IsParam(b) || IsIntermediate(b)) {
                ++pos;
                continue;
            }
            skipping_ = false;
            if (IsFinal(b)) ++pos;
            continue;
        }
        TStep step = Parse(data + pos, size - pos, atEnd, 0, nowMs);
        if (step.Incomplete) break;
        if (step.HasEvent) Push(step.Event, data + pos, step.Len);
        pos += step.Len;
    }
    held_.erase(0, pos);
}

void TTermDecoder::Push(const TEvent& event, const uint8_t* raw, size_t len) {
    decoded_.push_back({event, std::string(reinterpret_cast<const char*>(raw), len)});
    if (decoded_.size() > MaxDecoded) decoded_.pop_front();
}

namespace {
TEvent KeyEventOf(const TKeyEvent& key) {
    TEvent ev;
    ev.What = evKeyDown;
    ev.KeyDown = key;
    return ev;
}

// A byte typed with Alt: what "ESC [" or "ESC O" is when nothing follows.
TEvent AltKeyEventOf(uint8_t byte, uint8_t mods) {
    TKeyEvent key;
    ByteKey(byte, uint8_t(mods | kbAltShift), key);
    return KeyEventOf(key);
}
}  // namespace

TTermDecoder::TStep TTermDecoder::Parse(const uint8_t* p, size_t n, bool atEnd, uint8_t mods, uint64_t nowMs) {
    if (p[0] == kEsc) return ParseEscape(p, n, atEnd, mods, nowMs);
    if (p[0] >= 0x80) return ParseUtf8(p, n, atEnd, mods);
    TStep step;
    step.Len = 1;
    TKeyEvent key;
    if (ByteKey(p[0], mods, key)) {
        step.HasEvent = true;
        step.Event = KeyEventOf(key);
    }
    return step;
}

TTermDecoder::TStep TTermDecoder::ParseEscape(const uint8_t* p, size_t n, bool atEnd, uint8_t mods, uint64_t nowMs) {
    TStep step;
    bool inner = mods & kbAltShift;  // the second ESC of ESC ESC
    if (n >= 2 && p[1] == '[') return ParseCsi(p, n, atEnd, mods, nowMs);
    if (n >= 2 && p[1] == 'O') return ParseSs3(p, n, atEnd, mods);
    if (n == 1 && !atEnd) {
        step.Incomplete = true;
        return step;
    }
    if (n == 1 || inner) {
        // Esc itself; after an ESC prefix only an escape sequence continues it.
        TKeyEvent key;
        ByteKey(kEsc, mods, key);
        step.Len = 1;
        step.HasEvent = true;
        step.Event = KeyEventOf(key);
        return step;
    }
    // ESC before a key: that key with Alt.
    step = Parse(p + 1, n - 1, atEnd, uint8_t(mods | kbAltShift), nowMs);
    if (!step.Incomplete) ++step.Len;
    return step;
}

TTermDecoder::TStep TTermDecoder::ParseCsi(const uint8_t* p, size_t n, bool atEnd, uint8_t mods, uint64_t nowMs) {
    TStep step;
    auto wait = [&]() -> TStep {
        // Cut off: wait for the rest, or drop it when no more will come.
        if (atEnd)
            step.Len = n;
        else
            step.Incomplete = true;
        return step;
    };
    if (n == 2) {
        if (!atEnd) return wait();
        // ESC [ and nothing more: Alt-[ typed.
        step.Len = 2;
        step.HasEvent = true;
        step.Event = AltKeyEventOf('[', mods);
        return step;
    }
    if (p[2] == '[') {
        // Linux console F1..F5: ESC [ [ A .. E.
        if (n < 4) return wait();
        step.Len = IsParam(p[3]) || IsIntermediate(p[3]) || IsFinal(p[3]) ? 4 : 3;
        if (p[3] >= 'A' && p[3] <= 'E') {
            step.HasEvent = true;
            step.Event = KeyEventOf(NamedKey(TTermKey(int(TTermKey::F1) + p[3] - 'A'), mods));
        }
        return step;
    }
    if (p[2] == 'M') {
        // X10 mouse: three bytes, each offset by 32 (positions 1-based).
        if (n < 6) return wait();
        if (p[3] < 32 || p[4] < 33 || p[5] < 33) {
            step.Len = 6;
            return step;
        }
        return Mouse(p[3] - 32, false, p[4] - 33, p[5] - 33, mods, 6, nowMs);
    }

    // Bytes up to MaxSequence are looked at; a longer sequence is skipped to its end.
    size_t end = n < MaxSequence ? n : MaxSequence;
    size_t i = 2;
    while (i < end && IsParam(p[i])) ++i;
    size_t paramEnd = i;
    bool digitsOnly = paramEnd > 2;
    for (size_t k = 2; k < paramEnd; ++k) digitsOnly = digitsOnly && p[k] >= '0' && p[k] <= '9';
    uint8_t final = 0;
    if (i < end && p[i] == '$' && digitsOnly) {
        final = '$';  // rxvt: Shift with a "number ~" key ends in '$'
    } else {
        while (i < end && IsIntermediate(p[i])) ++i;
        if (i == MaxSequence) return Skip(i);
        if (i == n) return wait();
        if (!IsFinal(p[i])) {
            // Broken off by a byte that cannot be part of it: drop what came so far.
            step.Len = i;
            return step;
        }
        final = p[i];
    }
    step.Len = i + 1;
    if (i > paramEnd && final != '$') return step;

    const uint8_t* params = p + 2;
    size_t paramLen = paramEnd - 2;
    if (paramLen > 0 && params[0] >= 0x3C) {
        // Private parameters: only the SGR mouse report is input.
        if (params[0] != '<' || (final != 'M' && final != 'm')) return step;
        TParams v = ParseParams(params + 1, paramLen - 1);
        if (v.Count != 3 || v[0] < 0 || v[1] < 1 || v[2] < 1) return step;
        TStep mouse = Mouse(v[0], final == 'm', v[1] - 1, v[2] - 1, mods, step.Len, nowMs);
        return mouse;
    }
    TParams v = ParseParams(params, paramLen);
    TTermKey key;
    uint8_t keyMods = mods;
    bool found = false;
    if (final == 'Z') {
        TKeyEvent k;
        k.KeyCode = kbShiftTab;
        k.ShiftState = uint8_t(mods | kbLeftShift);
        step.HasEvent = true;
        step.Event = KeyEventOf(k);
        return step;
    } else if (FinalKey(final, key) && v[0] <= 1 && v.Count <= 2) {
        // "1;m" carries the modifiers; other numbers are replies (a cursor position).
        keyMods |= XtermModifiers(v[1]);
        found = true;
    } else if (RxvtArrow(final, key)) {
        keyMods |= kbLeftShift;
        found = true;
    } else if (final == '~' || final == '$' || final == '^' || final == '@') {
        bool shifted;
        found = TildeKey(v[0], key, shifted);
        if (shifted) keyMods |= kbLeftShift;
        if (final == '~') keyMods |= XtermModifiers(v[1]);
        if (final == '$' || final == '@') keyMods |= kbLeftShift;
        if (final == '^' || final == '@') keyMods |= kbCtrlShift;
    }
    // Everything else (focus reports, paste brackets, keypad 5, replies) makes nothing.
    if (found) {
        step.HasEvent = true;
        step.Event = KeyEventOf(NamedKey(key, keyMods));
    }
    return step;
}

TTermDecoder::TStep TTermDecoder::ParseSs3(const uint8_t* p, size_t n, bool atEnd, uint8_t mods) {
    TStep step;
    auto altO = [&]() -> TStep {
        step.Len = 2;
        step.HasEvent = true;
        step.Event = AltKeyEventOf('O', mods);
        return step;
    };
    size_t end = n < MaxSequence ? n : MaxSequence;
    size_t i = 2;
    while (i < end && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';')) ++i;
    if (i == MaxSequence) return Skip(i);
    if (i == n) {
        if (n == 2 && atEnd) return altO();  // ESC O alone: Alt-O typed
        if (atEnd)
            step.Len = n;
        else
            step.Incomplete = true;
        return step;
    }
    uint8_t final = p[i];
    if (!IsFinal(final)) {
        if (i == 2) return altO();
        step.Len = i;
        return step;
    }
    step.Len = i + 1;
    TParams v = ParseParams(p + 2, i - 2);
    uint8_t keyMods = uint8_t(mods | XtermModifiers(v[v.Count > 0 ? v.Count - 1 : 0]));
    TTermKey key;
    TKeyEvent k;
    if (FinalKey(final, key)) {
        k = NamedKey(key, keyMods);
    } else if (RxvtArrow(final, key)) {
        k = NamedKey(key, uint8_t(keyMods | kbCtrlShift));
    } else if (final == 'M') {
        ByteKey('\r', keyMods, k);  // keypad Enter
    } else if (final == 'X') {
        ByteKey('=', keyMods, k);
    } else if (final >= 'j' && final <= 'y') {
        // Keypad in application mode: * + , - . / 0..9.
        ByteKey(uint8_t(final - 'j' + '*'), keyMods, k);
    } else {
        return step;
    }
    step.HasEvent = true;
    step.Event = KeyEventOf(k);
    return step;
}

TTermDecoder::TStep TTermDecoder::ParseUtf8(const uint8_t* p, size_t n, bool atEnd, uint8_t mods) {
    TStep step;
    step.Len = 1;
    uint8_t lead = p[0];
    auto meta = [&]() -> TStep {
        // A byte that is no part of a UTF-8 character: the 8-bit Meta (Alt) form.
        TKeyEvent key;
        if (ByteKey(uint8_t(lead & 0x7F), uint8_t(mods | kbAltShift), key)) {
            step.HasEvent = true;
            step.Event = KeyEventOf(key);
        }
        return step;
    };
    TUtf8Char c = Utf8CharAt(std::string_view(reinterpret_cast<const char*>(p), n), 0);
    if (c.Kind == TUtf8Char::kUnfinished && !atEnd) {
        step.Incomplete = true;
        return step;
    }
    if (c.Kind != TUtf8Char::kValid) return meta();
    step.Len = c.Length;
    int byte = UnicodeToCp866(c.Char);
    TKeyEvent key;
    if (byte >= 0)
        key = Cp866Key(uint8_t(byte), mods);
    else  // a character the code page lacks is typed as the replacement: seen, not lost
        ByteKey(uint8_t(kCp866Replacement), mods, key);
    step.HasEvent = true;
    step.Event = KeyEventOf(key);
    return step;
}

TTermDecoder::TStep TTermDecoder::Skip(size_t len) {
    skipping_ = true;
    TStep step;
    step.Len = len;
    return step;
}

TTermDecoder::TStep TTermDecoder::Mouse(int code, bool release, int x, int y, uint8_t mods, size_t len,
                                        uint64_t nowMs) {
    TStep step;
    step.Len = len;
    if (mouse_.Report(code, release, x, y, nowMs, step.Event)) {
        step.Event.Mouse.ShiftState |= mods;
        step.HasEvent = true;
    }
    return step;
}
