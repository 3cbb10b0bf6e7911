// A button that the group it is inserted into centres horizontally.
#pragma once
#include "platform/tv/TButton.h"

class TCenteredButton : public TButton {
public:
    TCenteredButton(const TRect& bounds, std::string_view title, uint16_t command, uint8_t flags);
};
