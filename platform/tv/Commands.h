// The framework's standard command numbers.
#pragma once
#include <cstdint>

enum : uint16_t {
    cmValid = 0,
    cmQuit = 1,
    cmError = 2,
    cmMenu = 3,
    cmClose = 4,
    cmZoom = 5,
    cmResize = 6,
    cmNext = 7,
    cmPrev = 8,
    cmHelp = 9,
    cmOK = 10,
    cmCancel = 11,
    cmYes = 12,
    cmNo = 13,
    cmDefault = 14,

    // Broadcasts.
    cmReceivedFocus = 50,
    cmReleasedFocus = 51,
    cmCommandSetChanged = 52,
    cmScrollBarChanged = 53,  // InfoPtr: the scroll bar whose value changed
    cmScrollBarClicked = 54,  // InfoPtr: the scroll bar the mouse went down on
    cmSelectWindowNum = 55,
    cmListItemSelected = 56,  // InfoPtr: the list viewer whose item was chosen
    cmListItemFocused = 57,   // InfoPtr: the list viewer whose focused item changed
    cmGrabDefault = 61,
    cmReleaseDefault = 62,
};
