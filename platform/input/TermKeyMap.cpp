/*
 * Turns named keys and single terminal bytes into key events, using a table for the former and
 * byte ranges for the latter. Modifier bits either select another key code or just travel along in
 * ShiftState. Nothing here keeps state between calls, so each result depends on the arguments
 * alone.
 */
#include "platform/input/TermKeyMap.h"
#include "platform/base/KeyCodes.h"

namespace {
struct TNamedCodes {
    uint16_t Plain, Shift, Ctrl, Alt;  // 0: the BIOS has no code for it
};

// Indexed directly by TTermKey, so the rows must stay in the enum's order from Up to PgDn.
constexpr TNamedCodes kNamed[] = {
    {kbUp, 0, 0, 0},
    {kbDown, 0, 0, 0},
    {kbRight, 0, kbCtrlRight, 0},
    {kbLeft, 0, kbCtrlLeft, 0},
    {kbHome, 0, kbCtrlHome, 0},
    {kbEnd, 0, kbCtrlEnd, 0},
    {kbIns, kbShiftIns, kbCtrlIns, 0},
    {kbDel, kbShiftDel, kbCtrlDel, 0},
    {kbPgUp, 0, kbCtrlPgUp, 0},
    {kbPgDn, 0, kbCtrlPgDn, 0},
};

// F1..F10 run in steps of one scan code in each of the four sets.
TNamedCodes FunctionCodes(int n) {
    // The scan code is the high byte: n = 2 adds 0x0200 to the F1 code, giving F3.
    auto at = [n](uint16_t first) { return uint16_t(first + (n << 8)); };
    return {at(kbF1), at(kbShiftF1), at(kbCtrlF1), at(kbAltF1)};
}
}  // namespace

TKeyEvent NamedKey(TTermKey key, uint8_t mods) {
    int k = int(key);
    TNamedCodes codes;
    if (key >= TTermKey::F1 && key <= TTermKey::F10)
        codes = FunctionCodes(k - int(TTermKey::F1));
    else if (key == TTermKey::F11)
        codes = {kbF11, 0, 0, 0};
    else if (key == TTermKey::F12)
        codes = {kbF12, 0, 0, 0};
    else
        codes = kNamed[k];
    TKeyEvent out;
    out.ShiftState = mods;
    // A modifier without a code falls through to the next test: Alt+Ctrl+Left ends as kbCtrlLeft,
    // since that row has no Alt code. ShiftState still reports both.
    if ((mods & kbAltShift) && codes.Alt)
        out.KeyCode = codes.Alt;
    else if ((mods & kbCtrlShift) && codes.Ctrl)
        out.KeyCode = codes.Ctrl;
    else if ((mods & kbShift) && codes.Shift)
        out.KeyCode = codes.Shift;
    else
        out.KeyCode = codes.Plain;
    return out;
}

bool ByteKey(uint8_t byte, uint8_t mods, TKeyEvent& out) {
    out.ShiftState = mods;
    switch (byte) {
        case 0x00: return false;
        case 0x08:
        case 0x7F: out.KeyCode = kbBack; break;
        case 0x09: out.KeyCode = kbTab; break;
        case 0x0A:
        case 0x0D: out.KeyCode = kbEnter; break;
        case 0x1B: out.KeyCode = kbEsc; break;
        default:
            // Ctrl-H, Ctrl-I, Ctrl-J and Ctrl-M never get here; the cases above take them as Back,
            // Tab and Enter. Byte 0x03 gives 'A' + 2, the code for Ctrl-C.
            if (byte >= 0x01 && byte <= 0x1A) {
                out.KeyCode = GetCtrlCode(uint8_t('A' + byte - 1));
                out.ShiftState |= kbCtrlShift;
            } else if (byte >= 0x1C && byte <= 0x1F) {
                // Ctrl with \ ] ^ _: the control character on that key's scan code.
                out.KeyCode = uint16_t(ScanCodeOf(uint8_t(byte + 0x40)) << 8 | byte);
                out.ShiftState |= kbCtrlShift;
            } else if (byte >= 0x20 && byte < 0x7F) {
                out.KeyCode = KeyCodeOf(byte);
            } else {
                return false;
            }
    }
    // Must follow the switch, because WithAlt picks the Alt code from the character already in the
    // key.
    if (mods & kbAltShift) out = WithAlt(out);
    return true;
}

TKeyEvent Cp866Key(uint8_t byte, uint8_t mods) {
    TKeyEvent out;
    out.KeyCode = byte;
    out.ShiftState = mods;
    return out;
}

TKeyEvent WithAlt(TKeyEvent key) {
    uint8_t ch = key.CharCode();
    if (ch >= 0x20 && ch < 0x7F) {
        if (uint16_t alt = GetAltCode(ch)) key.KeyCode = alt;
    }
    key.ShiftState |= kbAltShift;
    return key;
}

uint8_t XtermModifiers(int param) {
    // The parameter is one more than a bit mask: 6 gives 5, Shift plus Ctrl. Values outside 2..16
    // mean no modifiers.
    if (param < 2 || param > 16) return 0;
    int bits = param - 1;
    uint8_t mods = 0;
    if (bits & 1) mods |= kbLeftShift;
    if (bits & (2 | 8)) mods |= kbAltShift;  // Alt, or Meta where the terminal tells them apart
    if (bits & 4) mods |= kbCtrlShift;
    return mods;
}
