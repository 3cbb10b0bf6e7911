// The option sets the options dialog keeps as check-box values: what the
// scanner's command line and a scan run are built from.
#pragma once
#include <cstdint>

// The scanner switch set, the GeneralOptions value.
enum : uint32_t {
    ssCure = 0x01,
    ssAllFiles = 0x02,
    ssSlowScan = 0x04,
    ssDeleteDamaged = 0x08,
    ssAskDelete = 0x10,
    ssOtherLanguage = 0x20,
    ssLoadCyrillic = 0x40,
    ssMainCoding = 0x80,
};

// The environment option set, the EnvironmentOptions value.
enum : uint32_t {
    eoColored = 0x01,
    eoBeep = 0x02,
    eoNoAdvert = 0x04,
};
