// A message in a modal box on the desktop, with a row of buttons: the kind of
// message names the box's title; the command of the button pressed comes back
// (cmCancel for Esc, or when there is no desktop to show it on).
#pragma once
#include <cstdint>
#include <string_view>

enum : uint16_t {
    mfWarning = 0x0000,
    mfError = 0x0001,
    mfInformation = 0x0002,
    mfConfirmation = 0x0003,

    mfYesButton = 0x0100,
    mfNoButton = 0x0200,
    mfOKButton = 0x0400,
    mfCancelButton = 0x0800,
};

// text: code page 866; CR (13) breaks a line, long lines wrap at blanks. The
// first button is focused, so Enter presses it.
uint16_t MessageBox(std::string_view text, uint16_t options);
