/*
 * Records the latest flushed frame so that its cells can be read back by position.
 */
#include "platform/screen/THeadlessBackend.h"

void THeadlessBackend::Flush(const TScreenFrame& frame) {
    ++Flushes;
    Width = frame.Width;
    Height = frame.Height;
    size_t n = frame.Cells && Width > 0 && Height > 0 ? size_t(Width) * Height : 0;
    // A copy is needed because the frame only points at cells it does not own.
    Cells.assign(frame.Cells, frame.Cells + n);
    Cursor = frame.Cursor;
    CursorVisible = frame.CursorVisible;
    Blanked = frame.Blanked;
}

uint16_t THeadlessBackend::CellAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return 0;
    return Cells[size_t(y) * Width + x];
}
