// Reading a view's cells back from the headless screen, in the view's own
// coordinates, and turning the mouse wheel over a point of the screen.
#pragma once
#include <cstdint>
#include <string>
#include "platform/input/TKeyboard.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/TView.h"

namespace viewcells {

inline TPoint At(const TView* v, int x, int y) { return v->MakeGlobal(TPoint(x, y)); }
inline uint16_t Cell(const TView* v, int x, int y) {
    TPoint p = At(v, x, y);
    return TScreen::At(p.X, p.Y);
}
inline uint8_t Attr(const TView* v, int x, int y) { return uint8_t(Cell(v, x, y) >> 8); }
// Row y of the view's characters, its trailing blanks kept.
inline std::string Row(const TView* v, int y) {
    std::string s;
    for (int x = 0; x < v->Size.X; ++x) s += char(Cell(v, x, y) & 0xFF);
    return s;
}
// Queues notches of the wheel (negative: up) over a point of the screen.
inline void Wheel(int notches, TPoint where) {
    TEvent e;
    e.What = evMouseWheel;
    e.Mouse.Where = where;
    e.Mouse.Wheel = int8_t(notches);
    TKeyboard::Inject(e);
}

}  // namespace viewcells
