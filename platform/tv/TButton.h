// A push button with a shadow. Pressing it puts its command into the event
// queue. The default button is pressed by Enter anywhere in its dialog; a
// focused normal button takes that role while it has the focus.
#pragma once
#include <string>
#include "platform/tv/TView.h"

enum : uint8_t { bfNormal = 0x00, bfDefault = 0x01, bfLeftJust = 0x02 };

class TButton : public TView {
public:
    TButton(const TRect& bounds, std::string_view title, uint16_t command, uint8_t flags);

    std::string Title;
    uint16_t Command;
    uint8_t Flags;
    bool AmDefault;

    void Draw() override;
    void DrawState(bool down);
    void HandleEvent(TEvent& event) override;
    void SetState(uint16_t aState, bool enable) override;
    TPalette GetPalette() const override;
    void MakeDefault(bool enable);
    virtual void Press();
};
