// The text window tells its observer of every row that leaves its top, in
// order, with the row's cells as they were just before it went.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "platform/bios/TTextWindow.h"
#include "platform/bios/VideoService.h"
#include "platform/screen/THeadlessBackend.h"
#include "platform/screen/TScreen.h"

namespace {
class TRecorder : public TScrolledRowObserver {
public:
    void OnRowScrolledOut(const uint16_t* cells, int width) override {
        std::string text;
        for (int x = 0; x < width; ++x) text += char(cells[x] & 0xFF);
        Rows.push_back(text);
        Attrs.push_back(uint8_t(cells[0] >> 8));
    }
    std::vector<std::string> Rows;
    std::vector<uint8_t> Attrs;
};

TEST(TextWindowObserverTest, EveryRowLeavingTheTopInOrder) {
    struct TCase {
        const char* What;
        int X1, Y1, X2, Y2;
    };
    const TCase cases[] = {
        {"part of the screen", 3, 2, 7, 4},
        {"whole rows", 1, 2, 20, 4},
        {"one row", 3, 5, 7, 5},
    };
    for (const TCase& c : cases) {
        TScreen::Init(std::make_unique<THeadlessBackend>(20, 10));
        SetVideoVector(nullptr);
        TTextWindow::Window(c.X1, c.Y1, c.X2, c.Y2);
        TTextWindow::TextAttr = 0x1E;
        TTextWindow::ClrScr();
        TRecorder recorder;
        TTextWindow::RowObserver = &recorder;
        const int width = c.X2 - c.X1 + 1, height = c.Y2 - c.Y1 + 1;
        // Six lines, the third in another colour; the last line feed leaves an empty row.
        for (int k = 1; k <= 6; ++k) {
            TTextWindow::TextAttr = k == 3 ? 0x1C : 0x1E;
            TTextWindow::Write("r" + std::to_string(k) + "\r\n");
        }
        TTextWindow::RowObserver = nullptr;
        TTextWindow::Write("\r\n");  // no observer: nobody told
        std::vector<std::string> expected;
        for (int k = 1; k <= 7 - height; ++k) {
            expected.push_back("r" + std::to_string(k));
            expected.back().resize(size_t(width), ' ');
        }
        EXPECT_EQ(recorder.Rows, expected) << c.What;
        ASSERT_GE(recorder.Attrs.size(), 3u) << c.What;
        EXPECT_EQ(recorder.Attrs[2], 0x1C) << c.What;
        TScreen::Done();
    }
}
}  // namespace
