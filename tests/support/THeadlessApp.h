// An application for tests on the headless screen (with a THeadlessSession):
// input typed into the keyboard's buffer as a user would give it, a loop that
// handles whatever is queued, and a watchdog for the idle call, so that a view
// that never ends fails its test instead of hanging it.
#pragma once
#include <cstdint>
#include <stdexcept>
#include "platform/base/Event.h"
#include "platform/input/TKeyboard.h"
#include "platform/tv/TProgram.h"

class THeadlessApp : public TApplication {
public:
    using TApplication::TApplication;

    static void Key(uint16_t keyCode, uint8_t shift = 0) {
        TEvent e;
        e.What = evKeyDown;
        e.KeyDown.KeyCode = keyCode;
        e.KeyDown.ShiftState = shift;
        TKeyboard::Inject(e);
    }
    static void Mouse(uint16_t what, TPoint where, bool dbl = false) {
        TEvent e;
        e.What = what;
        e.Mouse.Where = where;
        e.Mouse.Buttons = what == evMouseUp ? 0 : mbLeftButton;
        e.Mouse.Double = dbl;
        TKeyboard::Inject(e);
    }
    static void Mouse(uint16_t what, int x, int y) { Mouse(what, TPoint(x, y)); }
    // Button down and up at one place; dbl marks the press as a double click.
    static void Click(TPoint where, bool dbl = false) {
        Mouse(evMouseDown, where, dbl);
        Mouse(evMouseUp, where);
    }
    static void Click(int x, int y) { Click(TPoint(x, y)); }

    // Runs the event loop while anything is queued.
    void Pump() {
        while (TKeyboard::HasEvents() || Pending.What != evNothing) {
            TEvent e;
            GetEvent(e);
            HandleEvent(e);
        }
    }

    // Throws once the idle call has come more than limit times: a view that
    // waits for input the script does not give.
    static void CountIdle(int& count, int limit, const char* what) {
        if (++count > limit) throw std::runtime_error(what);
    }
};
