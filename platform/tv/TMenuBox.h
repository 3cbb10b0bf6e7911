// A framed drop-down box of menu items with their key texts and separator lines.
#pragma once
#include "platform/tv/TMenuView.h"

class TMenuBox : public TMenuView {
public:
    TMenuBox(const TRect& bounds, TMenu* menu, TMenuView* parent);
    void Draw() override;
    TRect GetItemRect(int index) override;
};
