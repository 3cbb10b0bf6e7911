// The text viewer on a headless screen: lines wrapped at its width with their
// cells' colours, scrolling by keys, the wheel and its scroll bar, and the
// wrapping made anew when its width changes.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "platform/base/KeyCodes.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TScrollBar.h"
#include "platform/tv/TTextViewer.h"
#include "platform/tv/TWindow.h"
#include "tests/support/THeadlessSession.h"
#include "tests/support/THeadlessApp.h"
#include "tests/support/ViewCells.h"

namespace {

using namespace viewcells;

// A blue window's scroller text and scroll bar in the colour palette.
enum : uint8_t { kNormal = 0x1E, kBar = 0x31 };

class App : public THeadlessApp {
public:
    App() : THeadlessApp(nullptr, nullptr, &TProgram::InitDeskTop) {}
};

class TextViewer : public ::testing::Test {
protected:
    // A window of 32x12 with the viewer inside its frame (30x10) and the scroll
    // bar on the frame's right edge.
    void SetUp() override {
        session_.emplace();
        app_ = std::make_unique<App>();
        Window = new TWindow(TRect(0, 0, 32, 12), "Text", wnNoNumber);
        Bar = new TScrollBar(TRect(31, 1, 32, 11));
        Viewer = new TTextViewer(TRect(1, 1, 31, 11), Bar);
        Window->Insert(Bar);
        Window->Insert(Viewer);
        TProgram::DeskTop->Insert(Window);
        Viewer->Focus();
    }
    void TearDown() override {
        app_.reset();
        session_.reset();
    }
    // Lines of text in one attribute each.
    void SetLines(const std::vector<std::pair<std::string, uint8_t>>& lines) {
        std::vector<uint16_t> cells;
        std::vector<size_t> ends;
        for (const auto& [text, attr] : lines) {
            for (char c : text) cells.push_back(uint16_t(attr << 8 | uint8_t(c)));
            ends.push_back(cells.size());
        }
        Viewer->SetText(std::move(cells), std::move(ends));
    }
    // n numbered lines, "line 0" ...
    void Numbered(int n) {
        std::vector<std::pair<std::string, uint8_t>> lines;
        for (int i = 0; i < n; ++i) lines.push_back({"line " + std::to_string(i), kNormal});
        SetLines(lines);
    }
    void Pump() { app_->Pump(); }
    // Row y of the view, without its trailing blanks.
    static std::string Text(const TView* v, int y) {
        std::string s = Row(v, y);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    void Wheel(int notches, TPoint where) {
        viewcells::Wheel(notches, where);
        Pump();
    }

    TWindow* Window = nullptr;
    TTextViewer* Viewer = nullptr;
    TScrollBar* Bar = nullptr;

private:
    std::unique_ptr<App> app_;
    std::optional<THeadlessSession> session_;
};

TEST_F(TextViewer, LongLinesWrapEmptyLinesTakeARowAndCellsKeepTheirColours) {
    SetLines(
        {{"first", 0x1C}, {"", kNormal}, {std::string(30, 'a') + std::string(30, 'b') + "cc", 0x1F}, {"end", 0x1A}});
    EXPECT_EQ(Viewer->RowCount(), 6);
    EXPECT_EQ(Text(Viewer, 0), "first");
    EXPECT_EQ(Text(Viewer, 1), "");
    EXPECT_EQ(Text(Viewer, 2), std::string(30, 'a'));
    EXPECT_EQ(Text(Viewer, 3), std::string(30, 'b'));
    EXPECT_EQ(Text(Viewer, 4), "cc");
    EXPECT_EQ(Text(Viewer, 5), "end");
    EXPECT_EQ(Cell(Viewer, 0, 0) >> 8, 0x1C);
    EXPECT_EQ(Cell(Viewer, 29, 3) >> 8, 0x1F);
    EXPECT_EQ(Cell(Viewer, 2, 5) >> 8, 0x1A);
    // Past a row's end and below the text: blanks in the normal colour.
    EXPECT_EQ(Cell(Viewer, 5, 0), uint16_t(kNormal << 8 | ' '));
    EXPECT_EQ(Cell(Viewer, 0, 9), uint16_t(kNormal << 8 | ' '));
    // The frame's right edge holds the scroll bar; nothing to scroll yet.
    EXPECT_EQ(Cell(Bar, 0, 0), uint16_t(kBar << 8 | 0x1E));
    EXPECT_EQ(Bar->MaxVal, 0);
    // No text at all.
    SetLines({});
    EXPECT_EQ(Viewer->RowCount(), 0);
    EXPECT_EQ(Text(Viewer, 0), "");
}

TEST_F(TextViewer, KeysWheelAndScrollBarMoveTheTopRowWithinTheText) {
    Numbered(40);  // 40 rows, 10 shown: the last page starts at row 30
    struct Case {
        const char* What;
        std::function<void()> Do;
        int Top;
    };
    auto keys = [](std::vector<uint16_t> k) {
        return [k] {
            for (uint16_t code : k) App::Key(code);
        };
    };
    const Case cases[] = {
        {"Down", keys({kbDown}), 1},
        {"Up at the top", keys({kbUp}), 0},
        {"PgDn keeps one row of the last page", keys({kbPgDn}), 9},
        {"PgDn, PgUp", keys({kbPgDn, kbPgDn, kbPgUp}), 9},
        {"End", keys({kbEnd}), 30},
        {"End, PgDn stays", keys({kbEnd, kbPgDn}), 30},
        {"End, Home", keys({kbEnd, kbHome}), 0},
        {"Ctrl-End, Up", keys({kbCtrlEnd, kbUp}), 29},
        {"wheel down", [&] { Wheel(1, At(Viewer, 4, 4)); }, 3},
        {"wheel far up", [&] { Wheel(-9, At(Viewer, 4, 4)); }, 0},
        {"wheel over the bar", [&] { Wheel(2, At(Bar, 0, 4)); }, 6},
        {"the bar's down arrow", [&] { App::Click(At(Bar, 0, 9)); }, 1},
        {"the bar's track", [&] { App::Click(At(Bar, 0, 6)); }, 9},
    };
    for (const Case& c : cases) {
        Viewer->ScrollTo(0);
        c.Do();
        Pump();
        EXPECT_EQ(Viewer->TopRow(), c.Top) << c.What;
        EXPECT_EQ(Bar->Value, c.Top) << c.What;
        EXPECT_EQ(Text(Viewer, 0), "line " + std::to_string(c.Top)) << c.What;
    }
    // A click on the text keeps the focus there and scrolls nothing.
    App::Click(At(Viewer, 3, 3));
    Pump();
    EXPECT_TRUE(Viewer->GetState(sfFocused));
    EXPECT_EQ(Viewer->TopRow(), 9);
}

TEST_F(TextViewer, ANewWidthWrapsAnewAndKeepsTheTopLineInView) {
    std::vector<std::pair<std::string, uint8_t>> lines = {{"", kNormal}, {"", kNormal}};
    for (int i = 0; i < 20; ++i) lines.push_back({std::string(45, char('a' + i)), kNormal});
    SetLines(lines);
    EXPECT_EQ(Viewer->RowCount(), 42);  // 30 + 15 each, after two empty lines
    Viewer->ScrollTo(13);               // the second row of line 5 ('f')
    EXPECT_EQ(Text(Viewer, 0), std::string(15, 'f'));
    Window->ChangeBounds(TRect(0, 0, 52, 12));  // the viewer grows to 50 columns, the bar moves with the edge
    EXPECT_EQ(Viewer->Size.X, 50);
    EXPECT_EQ(Bar->Origin.X, 51);
    EXPECT_EQ(Viewer->RowCount(), 22);
    EXPECT_EQ(Viewer->TopRow(), 7);
    EXPECT_EQ(Text(Viewer, 0), std::string(45, 'f'));
    EXPECT_EQ(Bar->MaxVal, 12);
    // At the second of two empty lines, which start at the same cell.
    Viewer->ScrollTo(1);
    Window->ChangeBounds(TRect(0, 0, 32, 12));
    EXPECT_EQ(Viewer->TopRow(), 1);
    EXPECT_EQ(Text(Viewer, 1), std::string(30, 'a'));
}

}  // namespace
