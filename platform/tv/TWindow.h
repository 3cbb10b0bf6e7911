// A framed, movable group with a title.
#pragma once
#include <string>
#include "platform/tv/TFrame.h"
#include "platform/tv/TGroup.h"

enum : int16_t { wnNoNumber = 0 };
enum { wpBlueWindow = 0, wpCyanWindow = 1, wpGrayWindow = 2 };

class TWindow : public TGroup {
public:
    TWindow(const TRect& bounds, std::string_view title, int16_t number);

    void HandleEvent(TEvent& event) override;
    void SetState(uint16_t aState, bool enable) override;
    void SizeLimits(TPoint& min, TPoint& max) override;
    TPalette GetPalette() const override;
    virtual void Close();
    virtual void Zoom();
    void DragWindow(TEvent& event, uint8_t mode);

    // Static, so the constructor calls this one even for a derived class.
    static TFrame* InitFrame(TRect r);

    // Decides which commands HandleEvent obeys and SetState enables.
    uint8_t Flags = wfMove | wfGrow | wfClose | wfZoom;
    // The bounds Zoom returns to; at first the opening bounds.
    TRect ZoomRect;
    int16_t Number;
    int Palette = wpBlueWindow;
    // Null until the constructor body creates it; SetState tests for that.
    TFrame* Frame = nullptr;
    std::string Title;
};
