// A vertical scroll bar: an arrow at each end and a track between them whose
// thumb shows where Value lies from MinVal to MaxVal. A click on an arrow steps
// by ArStep, on the track above or below the thumb pages by PgStep, the thumb
// can be dragged, and the wheel steps as it does over the view the bar serves.
// Every change of Value is broadcast to the owner (cmScrollBarChanged).
#pragma once
#include "platform/tv/TView.h"

class TScrollBar : public TView {
public:
    explicit TScrollBar(const TRect& bounds);

    int Value = 0;
    int MinVal = 0;
    int MaxVal = 0;
    int PgStep = 1;
    int ArStep = 1;

    void Draw() override;
    void HandleEvent(TEvent& event) override;
    TPalette GetPalette() const override;

    // Value is kept between min and max (max below min counts as min).
    void SetParams(int value, int min, int max, int pgStep, int arStep);
    void SetValue(int value) { SetParams(value, MinVal, MaxVal, PgStep, ArStep); }
    // Told of each change of Value: the owner hears of it.
    virtual void ScrollDraw();

private:
    int ThumbRow() const;
    int ValueAtRow(int row) const;
};
