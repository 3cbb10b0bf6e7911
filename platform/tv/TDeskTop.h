// The desktop: the group between the menu bar and the status line that holds
// the background and the windows.
#pragma once
#include "platform/tv/TBackground.h"
#include "platform/tv/TGroup.h"

class TDeskTop : public TGroup {
public:
    explicit TDeskTop(const TRect& bounds);
    void HandleEvent(TEvent& event) override;

    static TBackground* InitBackground(TRect r);
    TBackground* Background = nullptr;
};
