/*
 * Draws the desktop from a saved copy of screen cells and, when scrolled back, puts rows of the
 * scan's history above it. CaptureScreen takes the picture and notes the history's generation and
 * end at that moment; EarlierRows works out from these how far back one can go, and Draw, the
 * wheel and the keys all keep to that limit. ScreenCopy, CopyWidth and CopyRows describe one
 * buffer and must change together. History is only borrowed, so its owner must set it to null
 * before the history goes away.
 */
#include "app/TScreenBackground.h"
#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include "platform/bios/TextColors.h"
#include "platform/input/Mouse.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/TDrawBuffer.h"
#include "platform/tv/TProgram.h"
#include "scan/TReportHistory.h"
#include "scan/TScanJob.h"

TScreenBackground::TScreenBackground(const TRect& bounds, uint8_t pattern) : TBackground(bounds, pattern) {
    GrowMode = gfGrowHiX | gfGrowHiY;
    // A view receives only the event classes in its mask; without this the wheel would never reach
    // HandleEvent.
    EventMask |= evMouseWheel;
    // Screen width x view height + view width cells: the rows it shows, and one more.
    CopyWidth = TScreen::ScreenWidth;
    // For 80 columns and 23 rows, n is 1840 + 80 = 1920 cells, and rounding up to whole rows gives
    // 24.
    size_t n = size_t(CopyWidth) * size_t(std::max(Size.Y, 0)) + size_t(std::max(Size.X, 0));
    CopyRows = CopyWidth > 0 ? int((n + size_t(CopyWidth) - 1) / size_t(CopyWidth)) : 0;
    // If memory runs out the pointer stays null: Draw then falls back to the plain pattern and
    // CaptureScreen does nothing.
    ScreenCopy.reset(new (std::nothrow) uint16_t[size_t(CopyWidth) * size_t(CopyRows)]);
    if (ScreenCopy) std::fill_n(ScreenCopy.get(), size_t(CopyWidth) * size_t(CopyRows), BlankCell());
}

uint16_t TScreenBackground::BlankCell() const {
    // The fill attribute is the application's entry of the run's text window, not this view's colour.
    uint8_t attr = TProgram::Application ? uint8_t(TProgram::Application->GetColor(kTextWindowColor))
                                         : TextAttrOf(tcLightGray, tcBlack);
    // The attribute goes in the high byte and the character in the low one: 0x07 with a blank is
    // 0x0720.
    return uint16_t(attr << 8 | Pattern);
}

void TScreenBackground::Draw() {
    if (!ScreenCopy) {
        TBackground::Draw();
        return;
    }
    int w = std::min(Size.X, CopyWidth), h = std::min(Size.Y, CopyRows);
    // The history may have dropped old rows since the offset was set, so it is limited again
    // before any row is fetched.
    const int offset = std::min(scroll_.Offset(), EarlierRows());
    if (offset <= 0) {
        for (int y = 0; y < h; ++y) WriteBuf(0, y, w, 1, ScreenCopy.get() + size_t(y) * CopyWidth);
        return;
    }
    // Scrolled back: the history's rows above the picture's top rows.
    const int width = std::min(Size.X, TDrawBuffer::kMaxWidth);
    for (int y = 0; y < Size.Y; ++y) {
        TDrawBuffer b;
        // Blanked first, because a history row or the picture may be narrower than the view.
        std::fill_n(b.Cells, width, BlankCell());
        if (y < offset) {
            const uint16_t* row = History->Row(pictureEnd_ - uint64_t(offset - y));
            std::copy_n(row, std::min(width, History->Width()), b.Cells);
        } else if (y - offset < h) {
            std::copy_n(ScreenCopy.get() + size_t(y - offset) * CopyWidth, std::min(width, w), b.Cells);
        }
        WriteLine(0, y, width, 1, b);
    }
    DrawMarker(offset);
}

// "[-120]": how many rows back the top row lies from the last screen's top.
void TScreenBackground::DrawMarker(int offset) {
    std::string text = "[-" + std::to_string(offset) + "]";
    int n = std::min(int(text.size()), Size.X);
    if (n <= 0) return;
    TDrawBuffer b;
    // In a view narrower than the marker the end of the text is kept, so the last digits stay
    // visible.
    b.MoveStr(0, text.substr(text.size() - size_t(n)), TextAttrOf(tcBlack, tcLightGray));
    WriteLine(Size.X - n, 0, n, 1, b);
}

int TScreenBackground::EarlierRows() const {
    // A different generation means that pictureEnd_ counts rows of another report, so nothing
    // above the picture belongs to it.
    if (!havePicture_ || !History || History->Generation() != pictureGeneration_ || History->Width() <= 0) return 0;
    uint64_t begin = History->Begin();
    if (begin >= pictureEnd_) return 0;
    // With Begin at 100 and the picture's end at 350 there are 250 rows. Rows added after the
    // capture are not counted.
    return int(std::min<uint64_t>(pictureEnd_ - begin, INT_MAX));
}

void TScreenBackground::HandleEvent(TEvent& event) {
    TBackground::HandleEvent(event);
    if (event.What != evMouseWheel) return;
    int before = scroll_.Offset();
    scroll_.Wheel(event.Mouse.Wheel, EarlierRows());
    if (scroll_.Offset() != before) DrawView();
    ClearEvent(event);
}

bool TScreenBackground::ScrollKey(const TKeyEvent& key) {
    int before = scroll_.Offset();
    bool used = scroll_.Key(key.KeyCode, EarlierRows(), Size.Y);
    // Compares offsets instead of asking whether the key was used: a key that is passed on can
    // also bring the offset back to 0, and that needs a redraw.
    if (scroll_.Offset() != before) DrawView();
    return used;
}

void TScreenBackground::ShowLastScreen() {
    if (scroll_.Offset() == 0) return;
    scroll_.Reset();
    DrawView();
}

void TScreenBackground::ChangeBounds(const TRect& bounds) {
    // The screen was resized: keep what fits of the picture, blank the rest.
    TPoint newSize = bounds.B - bounds.A;
    // Never narrower than the screen, and one row more than the view, as in the constructor.
    int width = std::max(TScreen::ScreenWidth, newSize.X);
    int rows = std::max(newSize.Y, 0) + 1;
    if (ScreenCopy && (width != CopyWidth || rows != CopyRows)) {
        std::unique_ptr<uint16_t[]> copy(new (std::nothrow) uint16_t[size_t(width) * size_t(rows)]);
        // Without memory for the new copy the old one stays with its old sizes, and Draw limits
        // itself to those.
        if (copy) {
            std::fill_n(copy.get(), size_t(width) * size_t(rows), BlankCell());
            // Copied row by row because the two buffers differ in row length; one block copy would
            // slant the picture.
            for (int y = 0; y < std::min(rows, CopyRows); ++y)
                std::copy_n(ScreenCopy.get() + size_t(y) * CopyWidth, std::min(width, CopyWidth),
                            copy.get() + size_t(y) * width);
            ScreenCopy = std::move(copy);
            CopyWidth = width;
            CopyRows = rows;
        }
    }
    TBackground::ChangeBounds(bounds);
}

void TScreenBackground::CaptureScreen() {
    if (!ScreenCopy || Size.Y <= 0) return;
    // Hidden so that the pointer isn't copied into the picture.
    HideMouse();
    int w = std::min({Size.X, CopyWidth, TScreen::ScreenWidth});
    // Picture row r is screen row r + 1, which skips the menu bar; the last test keeps the read
    // inside the screen buffer.
    for (int r = 0; r < Size.Y && r < CopyRows && r + 1 < TScreen::ScreenHeight; ++r)
        std::copy_n(&TScreen::ScreenBuffer[size_t(r + 1) * TScreen::ScreenWidth], w,
                    ScreenCopy.get() + size_t(r) * CopyWidth);
    ShowMouse();
    // Without a history the picture is still shown, but EarlierRows gives 0 and it can't be
    // scrolled.
    havePicture_ = History != nullptr;
    if (History) {
        pictureGeneration_ = History->Generation();
        // Rows numbered below this mark had left the text window before the picture was taken, so
        // they join directly onto its top row.
        pictureEnd_ = History->End();
    }
    scroll_.Reset();
}
