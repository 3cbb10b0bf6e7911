// A framed drop-down box of menu items with their key texts and separator lines.
#pragma once
#include "platform/tv/TMenuView.h"

class TMenuBox : public TMenuView {
public:
    // Sizes itself to its items; placed at bounds.A, moved left or up as far as
    // needed to stay within bounds.B.
    TMenuBox(const TRect& bounds, TMenu* menu, TMenuView* parent);
    void Draw() override;
    TRect GetItemRect(int index) override;
};
