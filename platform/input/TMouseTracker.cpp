#include "platform/input/TMouseTracker.h"

namespace {
constexpr int kShiftBit = 4, kMetaBit = 8, kCtrlBit = 16, kMotionBit = 32, kWheelBit = 64, kExtraBit = 128;

uint8_t ButtonOf(int low2) {
    switch (low2) {
        case 0: return mbLeftButton;
        case 1: return mbMiddleButton;
        case 2: return mbRightButton;
        default: return 0;  // 3: no button (a release in the X10 encoding)
    }
}
}  // namespace

bool TMouseTracker::Report(int code, bool release, int x, int y, uint64_t nowMs, TEvent& out) {
    if (code < 0 || (code & kExtraBit)) return false;
    uint8_t button = ButtonOf(code & 3);
    TEvent ev;
    ev.Mouse.Where = TPoint(x < 0 ? 0 : x, y < 0 ? 0 : y);
    if (code & kShiftBit) ev.Mouse.ShiftState |= kbLeftShift;
    if (code & kMetaBit) ev.Mouse.ShiftState |= kbAltShift;
    if (code & kCtrlBit) ev.Mouse.ShiftState |= kbCtrlShift;

    if (code & kWheelBit) {
        // 64 up, 65 down; 66 and 67 are the sideways wheel, which nothing uses.
        // A wheel has no release and starts no double click.
        if ((code & 3) > 1 || release) return false;
        ev.What = evMouseWheel;
        ev.Mouse.Wheel = (code & 3) == 0 ? -1 : 1;
        ev.Mouse.Buttons = buttons_;
        out = ev;
        return true;
    }

    if (code & kMotionBit) {
        if (!button && !buttons_) return false;
        buttons_ |= button;
        ev.What = evMouseMove;
        haveClick_ = false;
    } else if (release || !button) {
        // X10 does not say which button went up: all of them did.
        if (!buttons_ && !button) return false;
        buttons_ = button && release ? uint8_t(buttons_ & ~button) : uint8_t(0);
        ev.What = evMouseUp;
    } else {
        buttons_ |= button;
        ev.What = evMouseDown;
        bool dbl = haveClick_ && clickButton_ == button && clickWhere_ == ev.Mouse.Where &&
                   nowMs - clickMs_ <= DoubleClickMs;
        ev.Mouse.Double = dbl;
        // A double click ends the pair: a third press starts a new one.
        haveClick_ = !dbl;
        clickButton_ = button;
        clickWhere_ = ev.Mouse.Where;
        clickMs_ = nowMs;
    }
    ev.Mouse.Buttons = buttons_;
    out = ev;
    return true;
}
