// The system's own command numbers (1002 and above are never disabled).
#pragma once
#include <cstdint>
#include "scan/ScanCommands.h"

enum : uint16_t {
    cmAbout = 1002,
    cmOptions = 2001,
    cmTestFirst = 3000,
    cmTestCurrent = 3001,
    cmTestDriveA = 3002,
    cmTestDriveB = 3003,
    cmTestPath = 3004,
    cmTestAllHard = 3005,
    cmTestLast = 3999,
    cmCreateBat = 5000,
    // Beyond the menus: F3 and F4 on the main screen.
    cmReports = 6001,
    cmQuarantine = 6002,
};
