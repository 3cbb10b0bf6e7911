#include "tests/support/ScreenText.h"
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

uint8_t AttrAt(int x, int y) {
    if (x < 0 || y < 0 || x >= TScreen::ScreenWidth || y >= TScreen::ScreenHeight) return 0;
    return uint8_t(TScreen::At(x, y) >> 8);
}
