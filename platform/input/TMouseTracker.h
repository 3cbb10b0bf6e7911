// Turns the terminal's mouse reports into mouse events: keeps which buttons are
// down and recognises a double click from the times the reports arrived.
#pragma once
#include <cstdint>
#include "platform/base/Event.h"

class TMouseTracker {
public:
    static constexpr uint64_t DoubleClickMs = 300;

    // code: the report's button byte (xterm encoding, without the X10 offset);
    // release: the report is an SGR release ('m'); x, y: 0-based cell.
    // Returns false for reports that make no event (movement without a button,
    // the sideways wheel, extra buttons).
    bool Report(int code, bool release, int x, int y, uint64_t nowMs, TEvent& out);

private:
    uint8_t buttons_ = 0;
    bool haveClick_ = false;  // the last press can start a double click
    uint8_t clickButton_ = 0;
    TPoint clickWhere_;
    uint64_t clickMs_ = 0;
};
