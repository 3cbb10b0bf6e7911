// The menu bar on the top row. F10 or Alt with a bar letter activates it; hot
// keys of the whole tree work while no menu is open. With no menu it is an empty bar.
#pragma once
#include <memory>
#include "platform/tv/TMenuView.h"

class TMenuBar : public TMenuView {
public:
    TMenuBar(const TRect& bounds, std::unique_ptr<TMenu> menu);
    ~TMenuBar() override;
    void Draw() override;
    TRect GetItemRect(int index) override;

private:
    std::unique_ptr<TMenu> owned_;
};
