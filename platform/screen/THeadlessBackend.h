// A screen backend without a terminal, for tests: a size and mode it is told,
// counts of flushes and bells, and a copy of the last frame it was shown.
#pragma once
#include <cstdint>
#include <vector>
#include "platform/screen/TScreen.h"

class THeadlessBackend : public TScreenBackend {
public:
    explicit THeadlessBackend(int width = 80, int height = 25, uint16_t mode = smCO80)
        : Size(width, height), Mode(mode) {}

    void Flush(const TScreenFrame& frame) override;
    TPoint QuerySize() override { return Size; }
    uint16_t QueryMode() override { return Mode; }
    void Bell() override { ++Bells; }
    void Invalidate() override { ++Invalidations; }

    // Reported by QuerySize/QueryMode; tests change them to act as a resize.
    TPoint Size;
    uint16_t Mode;

    int Flushes = 0;
    int Bells = 0;
    int Invalidations = 0;

    // The last flushed frame.
    std::vector<uint16_t> Cells;
    int Width = 0;
    int Height = 0;
    TPoint Cursor;
    bool CursorVisible = false;
    bool Blanked = false;

    // A cell of the last flushed frame (0 outside it).
    uint16_t CellAt(int x, int y) const;
};
