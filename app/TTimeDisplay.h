// The clock at the right end of the menu bar line: hh:mm:ss, redrawn only when
// the second changes.
#pragma once
#include <cstdint>
#include <string>
#include "platform/tv/TView.h"

// n in decimal with at least two digits: 7 gives "07", 123 gives "123".
std::string TwoDigits(uint16_t n);

class TTimeDisplay : public TView {
public:
    explicit TTimeDisplay(const TRect& bounds);
    void Draw() override;
    // Eight columns, one column in from the owner's right edge, whatever its width.
    void CalcBounds(TRect& bounds, TPoint delta) override;
    // Eight columns one in from the right edge of an owner ownerWidth wide.
    static TRect BoundsIn(int ownerWidth, int y);
    virtual std::string FormatTime(uint16_t hour, uint16_t minute, uint16_t second);
    virtual void UpdateTime();

    struct TDateTime {
        uint16_t Year, Month, Day, Hour, Min, Sec;
    };

    uint8_t Interval;
    TDateTime ShownTime;
    std::string TimeText;  // at most 10 characters
};
