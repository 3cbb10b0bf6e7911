// The desktop's background as a private copy of screen cells: blank at first,
// and after a scan the scanner's output, kept as the desktop picture.
#pragma once
#include <cstdint>
#include <memory>
#include "platform/tv/TBackground.h"

class TScreenBackground : public TBackground {
public:
    TScreenBackground(const TRect& bounds, uint8_t pattern);
    void Draw() override;
    void ChangeBounds(const TRect& bounds) override;
    // Copies the desktop's area of the screen (rows 1 to height - 2) into the picture.
    void CaptureScreen();

    // Rows of CopyWidth cells; one row more than the view shows.
    std::unique_ptr<uint16_t[]> ScreenCopy;
    int CopyWidth = 0;
    int CopyRows = 0;

private:
    uint16_t BlankCell() const;
};
