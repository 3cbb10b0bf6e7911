// The frame of a window: double lines while the window is active, its title,
// and the close icon; a click on the icon closes, a drag on the top line moves.
#pragma once
#include "platform/tv/TView.h"

class TFrame : public TView {
public:
    explicit TFrame(const TRect& bounds);
    void Draw() override;
    void HandleEvent(TEvent& event) override;
    void SetState(uint16_t aState, bool enable) override;
    TPalette GetPalette() const override;
};
