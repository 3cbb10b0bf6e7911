/*
 * Keeps a clock's text and paints it. UpdateTime, called repeatedly from outside, compares the DOS
 * time with ShownTime, and when enough seconds have passed stores new text in TimeText and asks
 * for a redraw. Draw only paints that stored text, so the view stays blank until the first
 * UpdateTime.
 */
#include "app/TTimeDisplay.h"
#include <algorithm>
#include <cstring>
#include "platform/dos/Dos.h"
#include "platform/tv/TGroup.h"

std::string TwoDigits(uint16_t n) {
    std::string t = std::to_string(n);
    return std::string("00").substr(0, t.size() < 2 ? 2 - t.size() : 0) + t;
}

TTimeDisplay::TTimeDisplay(const TRect& bounds) : TView(bounds) {
    // Sec becomes 65535, so the first UpdateTime sees a difference of second + 1 and shows the
    // time at once.
    std::memset(&ShownTime, 0xFF, sizeof ShownTime);
    Interval = 1;
}

void TTimeDisplay::Draw() {
    // No palette of its own: the owner's entry 2, the menu bar's normal text.
    constexpr uint16_t kMenuTextColor = 2;
    uint8_t color = uint8_t(GetColor(kMenuTextColor));
    TDrawBuffer b;
    b.MoveChar(0, ' ', color, Size.X);
    b.MoveStr(0, std::string_view(TimeText).substr(0, size_t(std::max(Size.X, 0))), color);
    WriteLine(0, 0, Size.X, 1, b);
}

TRect TTimeDisplay::BoundsIn(int ownerWidth, int y) {
    int left = std::max(ownerWidth - 9, 0);
    return TRect(left, y, left + 8, y + 1);
}

void TTimeDisplay::CalcBounds(TRect& bounds, TPoint) {
    bounds = BoundsIn(Owner ? Owner->Size.X : Origin.X + Size.X + 1, Origin.Y);
}

std::string TTimeDisplay::FormatTime(uint16_t hour, uint16_t minute, uint16_t second) {
    return TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);
}

void TTimeDisplay::UpdateTime() {
    uint16_t hour, minute, second, hundredths;
    GetTime(hour, minute, second, hundredths);
    // The subtraction wraps in 16 bits: from 59 to 0 gives 65477, which passes as a change.
    if (uint16_t(second - ShownTime.Sec) < Interval) return;
    ShownTime.Hour = hour;
    ShownTime.Min = minute;
    ShownTime.Sec = second;
    TimeText = FormatTime(hour, minute, second).substr(0, 10);
    DrawView();
}
