// A modal window: gray, Esc cancels, Enter presses the default button, and the
// OK and Cancel commands end it.
#pragma once
#include "platform/tv/TWindow.h"

class TDialog : public TWindow {
public:
    TDialog(const TRect& bounds, std::string_view title);
    void HandleEvent(TEvent& event) override;
    bool Valid(uint16_t command) override;
    TPalette GetPalette() const override;
    void CalcBounds(TRect& bounds, TPoint delta) override;
};
