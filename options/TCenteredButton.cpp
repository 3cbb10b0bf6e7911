/*
 * Presets ofCenterX, so callers need not set it after construction.
 */
#include "options/TCenteredButton.h"

TCenteredButton::TCenteredButton(const TRect& bounds, std::string_view title, uint16_t command, uint8_t flags)
    : TButton(bounds, title, command, flags) {
    Options |= ofCenterX;
}
