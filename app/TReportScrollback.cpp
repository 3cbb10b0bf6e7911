#include "app/TReportScrollback.h"
#include <algorithm>
#include "platform/base/KeyCodes.h"

bool TReportScrollback::Key(uint16_t keyCode, int earlier, int height) {
    earlier = std::max(earlier, 0);
    Clamp(earlier);
    // A page keeps one row of the last one in view.
    const int page = std::max(height - 1, 1);
    int to = offset_;
    switch (keyCode) {
        case kbUp: to = offset_ + 1; break;
        case kbDown: to = offset_ - 1; break;
        case kbPgUp: to = offset_ + page; break;
        case kbPgDn: to = offset_ - page; break;
        case kbHome:
        case kbCtrlHome: to = earlier; break;
        case kbEnd:
        case kbCtrlEnd: to = 0; break;
        case kbLeft:
        case kbRight: break;  // no sideways: the rows are as wide as the desktop
        default: offset_ = 0; return false;
    }
    // With nothing to scroll through, the keys are left to others.
    if (earlier == 0) return false;
    offset_ = std::clamp(to, 0, earlier);
    return true;
}

void TReportScrollback::Wheel(int notches, int earlier) {
    offset_ = std::clamp(offset_ - notches * kWheelRows, 0, std::max(earlier, 0));
}

void TReportScrollback::Clamp(int earlier) { offset_ = std::clamp(offset_, 0, std::max(earlier, 0)); }
