// The headless backend and the screen read back as text.
#include <gtest/gtest.h>
#include <memory>
#include "tests/support/ScreenText.h"
#include "platform/screen/THeadlessBackend.h"
#include "platform/screen/TScreen.h"

namespace {

TEST(HeadlessBackend, KeepsTheLastFrameAndCounts) {
    auto owned = std::make_unique<THeadlessBackend>(40, 10, smMono);
    // Taken before the move, since owned is null afterwards. TScreen holds the backend from then
    // on, so the pointer is used only before Done.
    THeadlessBackend* backend = owned.get();
    TScreen::Init(std::move(owned));
    EXPECT_EQ(TScreen::ScreenWidth, 40);
    EXPECT_EQ(TScreen::ScreenHeight, 10);
    EXPECT_EQ(TScreen::ScreenMode, smMono);

    // A cell keeps the attribute in its high byte and the character in its low one, here 0x1F and
    // 0xC9.
    TScreen::At(3, 2) = 0x1FC9;
    TScreen::SetCursor(5, 6);
    TScreen::ShowCursor();
    TScreen::Bell();
    EXPECT_EQ(backend->Bells, 0);  // the bell follows the frame it belongs to
    TScreen::Flush();
    EXPECT_EQ(backend->Flushes, 1);
    EXPECT_EQ(backend->Bells, 1);
    EXPECT_EQ(backend->CellAt(3, 2), 0x1FC9);
    EXPECT_EQ(backend->CellAt(0, 0), 0x0720);
    // Columns run from 0 to 39, so 40 is just outside and reads as 0, not as the blank 0x0720.
    EXPECT_EQ(backend->CellAt(40, 0), 0);
    EXPECT_TRUE(backend->CursorVisible);
    EXPECT_EQ(backend->Cursor, TPoint(5, 6));

    // Later writes do not reach the kept frame until flushed.
    TScreen::At(3, 2) = 0x0741;
    EXPECT_EQ(backend->CellAt(3, 2), 0x1FC9);
    TScreen::Done();
}

TEST(ScreenText, RowsAsBytesAndUtf8AndAttributes) {
    TScreen::Init(std::make_unique<THeadlessBackend>(6, 2));
    const uint16_t row[6] = {0x1FC9, 0x1FCD, 0x0741, 0x078F, 0x4E00, 0x07BB};
    for (int x = 0; x < 6; ++x) TScreen::At(x, 1) = row[x];
    // The length is given because the string would otherwise end at the zero byte. The literal is
    // split so that the A is not read as another hex digit of the escape before it.
    EXPECT_EQ(RowBytes(1), std::string("\xC9\xCD"
                                       "A\x8F\x00\xBB",
                                       6));
    EXPECT_EQ(RowText(1), "\u2554\u2550A\u041F \u2557");
    EXPECT_EQ(RowText(0), "      ");
    EXPECT_EQ(RowText(2), "");
    EXPECT_EQ(AttrAt(0, 1), 0x1F);
    EXPECT_EQ(AttrAt(4, 1), 0x4E);
    EXPECT_EQ(AttrAt(6, 1), 0);
    // The right and bottom edges are exclusive: this covers columns 1 to 3 of rows 0 and 1.
    EXPECT_EQ(RegionLines(TRect(1, 0, 4, 2)), (std::vector<std::string>{"   ", "\u2550A\u041F"}));
    EXPECT_EQ(RegionLines(TRect(4, 1, 9, 5)), (std::vector<std::string>{" \u2557"}));  // cut to the screen
    TScreen::Done();
}

}  // namespace
