// The caption of a control: lit while its control has the focus; Alt with the
// hot letter, or a click, focuses the control.
#pragma once
#include "platform/tv/TStaticText.h"

class TLabel : public TStaticText {
public:
    TLabel(const TRect& bounds, std::string_view text, TView* link);

    TView* Link;
    bool Light = false;

    void Draw() override;
    void HandleEvent(TEvent& event) override;
    TPalette GetPalette() const override;

private:
    void FocusLink();
};
