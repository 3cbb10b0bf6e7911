// Key codes for what a terminal sends: single bytes and the named keys of its
// escape sequences, with the modifiers the sequence carries.
#pragma once
#include <cstdint>
#include "platform/base/Event.h"

enum class TTermKey : uint8_t {
    Up,
    Down,
    Right,
    Left,
    Home,
    End,
    Ins,
    Del,
    PgUp,
    PgDn,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

// The BIOS code of a named key held with the modifiers (kbShift, kbCtrlShift,
// kbAltShift bits); Alt, then Ctrl, then Shift pick the code where the BIOS
// has one for that combination, the plain key's code otherwise.
TKeyEvent NamedKey(TTermKey key, uint8_t mods);

// The key of one byte below 0x80 (a control character, printable ASCII or DEL)
// with the modifiers. False for NUL, which no key of interest sends.
bool ByteKey(uint8_t byte, uint8_t mods, TKeyEvent& out);

// The key typing a code page 866 character (0x80..0xFF): no scan code.
TKeyEvent Cp866Key(uint8_t byte, uint8_t mods);

// The same key pressed with Alt: Alt-letter and Alt-digit become their BIOS
// codes; others keep their code and gain kbAltShift.
TKeyEvent WithAlt(TKeyEvent key);

// Modifier bits of an xterm modifier parameter (2 Shift, 3 Alt, 5 Ctrl ...).
uint8_t XtermModifiers(int param);
