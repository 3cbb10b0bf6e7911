/*
 * Reads cells of TScreen's shared buffer, the character from the low byte and the attribute from
 * the high one, and checks or cuts the coordinates before a cell is read.
 */
#include "tests/support/ScreenText.h"
#include <algorithm>
#include "platform/base/Utf8.h"
#include "platform/screen/CodePage866.h"
#include "platform/screen/TScreen.h"

std::string RowBytes(int y) {
    std::string s;
    if (y < 0 || y >= TScreen::ScreenHeight) return s;
    s.reserve(TScreen::ScreenWidth);
    for (int x = 0; x < TScreen::ScreenWidth; ++x) s += char(TScreen::At(x, y) & 0xFF);
    return s;
}

std::string RowText(int y) {
    std::string s;
    for (char c : RowBytes(y)) {
        char utf8[4];
        s.append(utf8, EncodeUtf8(Cp866ToUnicode(uint8_t(c)), utf8));
    }
    return s;
}

// B is exclusive: y from 2 to 5 gives three lines. A rectangle wholly beside the screen still
// gives one empty string for each row it shares with it.
std::vector<std::string> RegionLines(const TRect& r) {
    std::vector<std::string> lines;
    const int x1 = std::max(r.A.X, 0), x2 = std::min(r.B.X, TScreen::ScreenWidth);
    for (int y = std::max(r.A.Y, 0); y < std::min(r.B.Y, TScreen::ScreenHeight); ++y) {
        std::string& line = lines.emplace_back();
        for (int x = x1; x < x2; ++x) {
            char utf8[4];
            line.append(utf8, EncodeUtf8(Cp866ToUnicode(uint8_t(TScreen::At(x, y) & 0xFF)), utf8));
        }
    }
    return lines;
}

uint8_t AttrAt(int x, int y) {
    if (x < 0 || y < 0 || x >= TScreen::ScreenWidth || y >= TScreen::ScreenHeight) return 0;
    return uint8_t(TScreen::At(x, y) >> 8);
}
