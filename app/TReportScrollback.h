// How far the desktop picture is scrolled back into the report: 0 is the last
// screen, n shows the report n rows further up. Only counts: the view that draws
// the rows asks for each key what it does.
#pragma once
#include <cstdint>

class TReportScrollback {
public:
    static constexpr int kWheelRows = 3;

    // earlier: the report's rows above the last screen; height: the rows shown.
    // True when the key scrolls (it is then used up); any other key brings the
    // last screen back and goes on to whoever wants it.
    bool Key(uint16_t keyCode, int earlier, int height);
    // notches: negative up, positive down.
    void Wheel(int notches, int earlier);
    void Reset() { offset_ = 0; }
    int Offset() const { return offset_; }
    // Keeps the offset inside a report that has become shorter.
    void Clamp(int earlier);

private:
    int offset_ = 0;
};
