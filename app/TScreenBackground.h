// The desktop's background as a private copy of screen cells: blank at first,
// and after a scan the scanner's output, kept as the desktop picture. The rows of
// the report that scrolled away before the picture was taken can be scrolled
// back to; a marker in the top right corner then tells how far.
#pragma once
#include <cstdint>
#include <memory>
#include "app/TReportScrollback.h"
#include "platform/tv/TBackground.h"

class TReportHistory;

class TScreenBackground : public TBackground {
public:
    TScreenBackground(const TRect& bounds, uint8_t pattern);
    void Draw() override;
    void HandleEvent(TEvent& event) override;  // the mouse wheel
    void ChangeBounds(const TRect& bounds) override;
    // Copies the desktop's area of the screen (rows 1 to height - 2) into the
    // picture; the history's rows so far are the ones above it. The last screen shows.
    void CaptureScreen();

    // A key typed on the desktop: true when it scrolled (it is used up); any
    // other key brings the last screen back.
    bool ScrollKey(const TKeyEvent& key);
    void ShowLastScreen();
    int ScrollOffset() const { return scroll_.Offset(); }

    // The report's rows that left the text window, kept by the scan job; null: none.
    const TReportHistory* History = nullptr;

    // Rows of CopyWidth cells; one row more than the view shows.
    std::unique_ptr<uint16_t[]> ScreenCopy;
    int CopyWidth = 0;
    int CopyRows = 0;

private:
    uint16_t BlankCell() const;
    // The history's rows above the picture still kept.
    int EarlierRows() const;
    void DrawMarker(int offset);

    TReportScrollback scroll_;
    bool havePicture_ = false;  // the picture came from a run with a history
    uint32_t pictureGeneration_ = 0;
    uint64_t pictureEnd_ = 0;  // the history's end when the picture was taken
};
