/*
 * Writes text through the text window and the BIOS video calls on a headless screen, then checks
 * the screen's cells, the cursor and the rows that scrolled out. The window, its attribute and its
 * row observer are static state that outlives a test, so the fixture sets up window and attribute
 * anew each time, and a test that sets the observer takes it off again. Window and cursor
 * positions count from 1 with both corners included, while screen cells count from 0. The batch
 * test runs the same input through both ways of writing and compares the results.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "platform/bios/CursorShape.h"
#include "platform/bios/TTextWindow.h"
#include "platform/bios/VideoService.h"
#include "platform/screen/THeadlessBackend.h"
#include "platform/screen/TScreen.h"

namespace {
class TextWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TScreen::Init(std::make_unique<THeadlessBackend>(20, 10));
        SetVideoVector(nullptr);
        TTextWindow::Window(3, 2, 7, 4);  // 5 columns, 3 rows at (2,1)
        TTextWindow::TextAttr = 0x1E;
        TTextWindow::ClrScr();
    }
    void TearDown() override { TScreen::Done(); }

    // The characters of screen row y without their attributes. The default columns are those of
    // the fixture's window, so Row(1) is the window's top row.
    static std::string Row(int y, int x0 = 2, int x1 = 7) {
        std::string s;
        for (int x = x0; x < x1; ++x) s += char(TScreen::At(x, y) & 0xFF);
        return s;
    }
};

TEST_F(TextWindowTest, WrapsAtTheRightEdgeAndScrollsOnlyTheWindow) {
    TScreen::At(1, 1) = 0x0741;  // outside: stays
    // "abcde" fills the top row and "fgh" wraps to the second. The line feeds after "ij" and "kl"
    // each scroll once, so those first two rows are gone at the end.
    TTextWindow::Write("abcdefgh\r\nij\r\nkl\r\nmn");
    EXPECT_EQ(Row(1), "ij   ");
    EXPECT_EQ(Row(2), "kl   ");
    EXPECT_EQ(Row(3), "mn   ");
    EXPECT_EQ(TScreen::At(1, 1), 0x0741);
    EXPECT_EQ(TScreen::At(7, 3), 0x0720);
    EXPECT_EQ(TScreen::At(2, 3), 0x1E00 | 'm');
    EXPECT_EQ(TTextWindow::WhereX(), 3);
    EXPECT_EQ(TTextWindow::WhereY(), 3);
    // Column 3, row 3 of a window whose corner is at cell (2,1).
    EXPECT_EQ(TScreen::CursorPos, TPoint(4, 3));
}

// The wrap comes with the fifth character itself; it does not wait for a sixth.
TEST_F(TextWindowTest, AFullRowMovesTheCursorToTheNextRow) {
    TTextWindow::Write("12345");
    EXPECT_EQ(TTextWindow::WhereX(), 1);
    EXPECT_EQ(TTextWindow::WhereY(), 2);
}

TEST_F(TextWindowTest, ControlsAndGlyphs) {
    // "ab" and two backspaces put 'c' over 'a'. Of the next three only the first moves, and 'd'
    // lands on 'c', which leaves "db".
    TTextWindow::Write("ab\b\bc\b\b\bd");  // BS stops at the left edge
    EXPECT_EQ(Row(1), "db   ");
    TTextWindow::Write("\rx\ty\x01");  // CR to the left edge; other controls are glyphs
    EXPECT_EQ(Row(1), "x\ty\x01 ");
    TTextWindow::Write("\n");  // LF keeps the column
    EXPECT_EQ(TTextWindow::WhereX(), 5);
    EXPECT_EQ(TTextWindow::WhereY(), 2);
    auto* backend = static_cast<THeadlessBackend*>(TScreen::Backend());
    // The bell rings but puts no glyph in the window, so row 2 stays blank.
    TTextWindow::Write("\a");
    TScreen::Flush();
    EXPECT_EQ(backend->Bells, 1);
    EXPECT_EQ(Row(2), "     ");
}

// Shared by every run that uses KeepRow, so it has to be cleared before each one.
std::vector<std::string> scrolledOut;
struct TKeepRows : TScrolledRowObserver {
    void OnRowScrolledOut(const uint16_t* cells, int width) override {
        std::string s;
        for (int x = 0; x < width; ++x) s += char(cells[x] & 0xFF);
        scrolledOut.push_back(s);
    }
} KeepRow;

// A batch scrolls lazily; once it ends, the window, the cursor and the rows that
// left the top are what writing character by character gives.
TEST_F(TextWindowTest, ABatchEndsAsWritingOneByOne) {
    const std::string inputs[] = {
        "1\r\n2\r\n3\r\n4\r\n5",           // two scrolls
        "abcdefghijklmnopqrstuvwxyz0123",  // wrapping scrolls
        "a\nb\nc\nd\ne\nf\ng\nh\r\b\bq",   // LF keeps the column; BS stops at the edge
        "x\r\n\r\n\r\n\r\n\r\n\r\n\r\ny",  // a whole window's worth and more: the ring turns over
        "",
    };
    for (int last : {4, 2}) {  // three rows, and a window of one row
        for (const std::string& in : inputs) {
            std::vector<std::string> rows[2], out[2];
            TPoint cursor[2];
            // Index 0 holds the results of plain Write, index 1 those of the batch.
            for (int batched = 0; batched < 2; ++batched) {
                TTextWindow::Window(3, 2, 7, last);
                TTextWindow::ClrScr();
                scrolledOut.clear();
                TTextWindow::RowObserver = &KeepRow;
                if (batched) {
                    ASSERT_TRUE(TTextWindow::BeginBatch());
                    for (char c : in) TTextWindow::WriteBatched(uint8_t(c));
                    TTextWindow::EndBatch();
                } else {
                    TTextWindow::Write(in);
                }
                TTextWindow::RowObserver = nullptr;
                // All three rows are read even when the window has only one, so a batch that wrote
                // below its window would show up here.
                for (int y = 1; y <= 3; ++y) rows[batched].push_back(Row(y));
                out[batched] = scrolledOut;
                cursor[batched] = TScreen::CursorPos;
                EXPECT_EQ(TPoint(TTextWindow::WhereX() + 1, TTextWindow::WhereY()), cursor[batched]) << in;
            }
            EXPECT_EQ(rows[1], rows[0]) << in;
            EXPECT_EQ(out[1], out[0]) << in;
            EXPECT_EQ(cursor[1], cursor[0]) << in;
        }
    }
    // The first input, spelled out: rows 1 and 2 left the top in order.
    TTextWindow::Window(3, 2, 7, 4);
    TTextWindow::ClrScr();
    scrolledOut.clear();
    TTextWindow::RowObserver = &KeepRow;
    ASSERT_TRUE(TTextWindow::BeginBatch());
    for (char c : inputs[0]) TTextWindow::WriteBatched(uint8_t(c));
    TTextWindow::EndBatch();
    TTextWindow::RowObserver = nullptr;
    EXPECT_EQ(scrolledOut, (std::vector<std::string>{"1    ", "2    "}));
    EXPECT_EQ(Row(1), "3    ");
    EXPECT_EQ(Row(3), "5    ");
}

// A new foreground clears bit 7 unless the colour is above 15: 0x9E with 15 gives 0x1F, but 0x1E
// with 0x1C gives 0x9C. A new background leaves a set bit 7 set: 0x9E with 15 gives 0xFE.
TEST_F(TextWindowTest, ColourRules) {
    struct {
        uint8_t Attr, Color, Expected;
        bool Foreground;
    } cases[] = {
        {0x1E, 11, 0x1B, true}, {0x9E, 15, 0x1F, true},    {0x1E, 0x1C, 0x9C, true},
        {0x1E, 4, 0x4E, false}, {0x9E, 0x0F, 0xFE, false},
    };
    for (const auto& c : cases) {
        TTextWindow::TextAttr = c.Attr;
        if (c.Foreground)
            TTextWindow::TextColor(c.Color);
        else
            TTextWindow::TextBackground(c.Color);
        EXPECT_EQ(TTextWindow::TextAttr, c.Expected) << int(c.Attr) << " " << int(c.Color);
    }
}

TEST_F(TextWindowTest, AnImpossibleWindowIsIgnored) {
    TTextWindow::GotoXY(2, 2);
    // In turn: left edge 0, left past right, top past bottom, right past column 20, bottom past
    // row 10. Each must leave both window and cursor as they were.
    for (auto r : {TRect(0, 1, 5, 5), TRect(5, 1, 4, 5), TRect(1, 6, 5, 5), TRect(1, 1, 21, 5), TRect(1, 1, 5, 11)}) {
        TTextWindow::Window(r.A.X, r.A.Y, r.B.X, r.B.Y);
        EXPECT_EQ(TTextWindow::Bounds(), TRect(2, 1, 7, 4));
        EXPECT_EQ(TTextWindow::WhereX(), 2);
    }
    TTextWindow::Window(1, 1, 20, 10);
    EXPECT_EQ(TTextWindow::Bounds(), TRect(0, 0, 20, 10));
    EXPECT_EQ(TScreen::CursorPos, TPoint(0, 0));
}

TEST_F(TextWindowTest, AScreenResizeKeepsTheWindowInside) {
    // The window reached to column 7 and row 4, so it has to shrink to fit, yet keep at least one
    // column.
    TScreen::Resize(5, 3);
    TTextWindow::Write("abcdefghijklmnop");  // must not write past the buffer
    TRect b = TTextWindow::Bounds();
    EXPECT_LE(b.B.X, 5);
    EXPECT_LE(b.B.Y, 3);
    EXPECT_LT(b.A.X, b.B.X);
}

TEST_F(TextWindowTest, CursorShape) {
    SetCursorShape(0x0607);
    EXPECT_TRUE(TScreen::CursorVisible);
    // Bit 0x2000 hides the cursor, whatever the scan lines.
    SetCursorShape(0x2000);
    EXPECT_FALSE(TScreen::CursorVisible);
}

TEST(BiosVideoService, TeletypeAndModes) {
    TScreen::Init(std::make_unique<THeadlessBackend>(4, 2));
    SetVideoVector(nullptr);
    TScreen::At(0, 0) = 0x1F41;
    TScreen::SetCursor(0, 0);
    for (char c : std::string("xyz\bw12\r\n3")) CallVideo(0x0E, uint8_t(c));
    // "xyw1" wraps, "2" on row 1, CR LF at the bottom scrolls the screen.
    EXPECT_EQ(TScreen::At(0, 0), 0x0732);
    // '3' stands on the row the scroll brought in, while "xyw1" has left the screen.
    EXPECT_EQ(TScreen::At(0, 1), 0x0733);
    EXPECT_EQ(TScreen::CursorPos, TPoint(1, 1));

    // 0x13 is a graphics mode, so the text screen goes blank until a text mode is set.
    CallVideo(0x00, 0x13);
    EXPECT_TRUE(TScreen::Blanked);
    EXPECT_EQ(GetVideoMode(), 0x13);
    CallVideo(0x00, 0x83);  // text mode 3, buffer kept
    EXPECT_FALSE(TScreen::Blanked);
    EXPECT_EQ(TScreen::At(0, 1), 0x0733);
    // Without the 0x80 bit, setting the mode clears the buffer and homes the cursor.
    CallVideo(0x00, 0x03);
    EXPECT_EQ(TScreen::At(0, 1), 0x0720);
    EXPECT_EQ(TScreen::CursorPos, TPoint(0, 0));
    EXPECT_EQ(GetVideoMode(), 3);
    TScreen::Done();
}
}  // namespace
