// Events: what happened, with the data of its kind.
#pragma once
#include <cstdint>
#include "platform/base/Objects.h"

enum : uint16_t {
    evNothing = 0x0000,
    evMouseDown = 0x0001,
    evMouseUp = 0x0002,
    evMouseMove = 0x0004,
    evMouseAuto = 0x0008,
    evKeyDown = 0x0010,
    evMouseWheel = 0x0020,
    evCommand = 0x0100,
    evBroadcast = 0x0200,

    evMouse = 0x002F,
    evKeyboard = 0x0010,
    evMessage = 0xFF00,
};

// Mouse buttons.
enum : uint8_t { mbLeftButton = 0x01, mbRightButton = 0x02, mbMiddleButton = 0x04 };

// Shift state bits carried with key and mouse events.
enum : uint8_t { kbRightShift = 0x01, kbLeftShift = 0x02, kbShift = 0x03, kbCtrlShift = 0x04, kbAltShift = 0x08 };

struct TMouseEvent {
    TPoint Where;         // screen coordinates
    uint8_t Buttons = 0;  // buttons down after the event
    bool Double = false;
    uint8_t ShiftState = 0;
    int8_t Wheel = 0;  // evMouseWheel: -1 a notch up (away from the user), +1 down
};

struct TKeyEvent {
    uint16_t KeyCode = 0;  // BIOS key code: scan code high, character low
    uint8_t ShiftState = 0;
    uint8_t CharCode() const { return uint8_t(KeyCode & 0xFF); }
    uint8_t ScanCode() const { return uint8_t(KeyCode >> 8); }
};

struct TMessageEvent {
    uint16_t Command = 0;
    void* InfoPtr = nullptr;
};

struct TEvent {
    uint16_t What = evNothing;
    TMouseEvent Mouse;
    TKeyEvent KeyDown;
    TMessageEvent Message;
};
