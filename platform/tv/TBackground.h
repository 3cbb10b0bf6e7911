// The desktop's background: the whole desktop filled with one pattern character.
#pragma once
#include "platform/tv/TView.h"

class TBackground : public TView {
public:
    TBackground(const TRect& bounds, uint8_t pattern);
    void Draw() override;
    TPalette GetPalette() const override;

    uint8_t Pattern;
};
