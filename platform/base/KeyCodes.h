// 16-bit BIOS key codes: scan code in the high byte, character in the low byte.
#pragma once
#include <cstdint>

enum : uint16_t {
    kbNoKey = 0x0000,
    kbEsc = 0x011B,
    kbBack = 0x0E08,
    kbTab = 0x0F09,
    kbShiftTab = 0x0F00,
    kbEnter = 0x1C0D,
    kbSpace = 0x3920,
    kbCtrlEnter = 0x1C0A,
    kbCtrlBack = 0x0E7F,

    kbF1 = 0x3B00,
    kbF2 = 0x3C00,
    kbF3 = 0x3D00,
    kbF4 = 0x3E00,
    kbF5 = 0x3F00,
    kbF6 = 0x4000,
    kbF7 = 0x4100,
    kbF8 = 0x4200,
    kbF9 = 0x4300,
    kbF10 = 0x4400,
    kbF11 = 0x8500,
    kbF12 = 0x8600,
    kbShiftF1 = 0x5400,
    kbShiftF6 = 0x5900,
    kbShiftF10 = 0x5D00,
    kbCtrlF1 = 0x5E00,
    kbCtrlF5 = 0x6200,
    kbCtrlF10 = 0x6700,
    kbAltF1 = 0x6800,
    kbAltF3 = 0x6A00,
    kbAltF10 = 0x7100,

    kbHome = 0x4700,
    kbUp = 0x4800,
    kbPgUp = 0x4900,
    kbLeft = 0x4B00,
    kbRight = 0x4D00,
    kbEnd = 0x4F00,
    kbDown = 0x5000,
    kbPgDn = 0x5100,
    kbIns = 0x5200,
    kbDel = 0x5300,
    kbCtrlLeft = 0x7300,
    kbCtrlRight = 0x7400,
    kbCtrlEnd = 0x7500,
    kbCtrlPgDn = 0x7600,
    kbCtrlHome = 0x7700,
    kbCtrlPgUp = 0x8400,
    kbShiftIns = 0x0500,
    kbShiftDel = 0x0700,
    kbCtrlIns = 0x0400,
    kbCtrlDel = 0x0600,

    kbAltA = 0x1E00,
    kbAltB = 0x3000,
    kbAltC = 0x2E00,
    kbAltD = 0x2000,
    kbAltE = 0x1200,
    kbAltF = 0x2100,
    kbAltG = 0x2200,
    kbAltH = 0x2300,
    kbAltI = 0x1700,
    kbAltJ = 0x2400,
    kbAltK = 0x2500,
    kbAltL = 0x2600,
    kbAltM = 0x3200,
    kbAltN = 0x3100,
    kbAltO = 0x1800,
    kbAltP = 0x1900,
    kbAltQ = 0x1000,
    kbAltR = 0x1300,
    kbAltS = 0x1F00,
    kbAltT = 0x1400,
    kbAltU = 0x1600,
    kbAltV = 0x2F00,
    kbAltW = 0x1100,
    kbAltX = 0x2D00,
    kbAltY = 0x1500,
    kbAltZ = 0x2C00,
    kbAltSpace = 0x0200,
};

// Scan code of the key that types this ASCII character on a US keyboard, 0 if none.
uint8_t ScanCodeOf(uint8_t ch);

// The key code of a plain key typing ch (its scan code and ch itself).
uint16_t KeyCodeOf(uint8_t ch);

// Alt with a letter or digit: scan code only, character 0. 0 for other characters.
uint16_t GetAltCode(uint8_t ch);

// The upper-case letter or digit of an Alt key code, 0 if it is none.
uint8_t GetAltChar(uint16_t keyCode);

// Ctrl with a letter: character 1 to 26 and the letter's scan code.
uint16_t GetCtrlCode(uint8_t letter);
