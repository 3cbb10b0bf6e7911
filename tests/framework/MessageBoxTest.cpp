// The message box: which button's command comes back for each key, its title,
// and a long message wrapped inside a box that fits the desktop.
#include <gtest/gtest.h>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "platform/base/KeyCodes.h"
#include "platform/tv/Commands.h"
#include "platform/tv/MessageBox.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TDialog.h"
#include "tests/support/THeadlessSession.h"
#include "tests/support/ScreenText.h"
#include "tests/support/THeadlessApp.h"

namespace {

// Each time the box waits, the next step runs; with none left, Esc.
class App : public THeadlessApp {
public:
    App() : THeadlessApp(nullptr, nullptr, &TProgram::InitDeskTop) {}
    void Idle() override {
        TApplication::Idle();
        CountIdle(waits_, 20, "the box does not end");
        if (Steps.empty()) return Key(kbEsc);
        auto step = std::move(Steps.front());
        Steps.pop_front();
        step();
    }
    std::deque<std::function<void()>> Steps;

private:
    int waits_ = 0;
};

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_.emplace();
        app_ = std::make_unique<App>();
    }
    void TearDown() override {
        app_.reset();
        session_.reset();
    }
    std::unique_ptr<App> app_;

private:
    std::optional<THeadlessSession> session_;
};

TEST_F(MessageBoxTest, EachKeyPressesItsButton) {
    struct Case {
        const char* What;
        std::vector<uint16_t> Keys;
        uint16_t Result;
    };
    const Case cases[] = {
        {"Enter: the first button", {kbEnter}, cmYes},
        {"the No letter", {KeyCodeOf('n')}, cmNo},
        {"Alt and the Yes letter", {kbAltY}, cmYes},
        {"Tab, Enter", {kbTab, kbEnter}, cmNo},
        {"Esc", {kbEsc}, cmCancel},
    };
    for (const Case& c : cases) {
        app_->Steps.push_back([keys = c.Keys] {
            for (uint16_t k : keys) App::Key(k);
        });
        EXPECT_EQ(MessageBox("Delete it?", mfConfirmation | mfYesButton | mfNoButton), c.Result) << c.What;
    }
}

TEST_F(MessageBoxTest, ALongMessageWrapsInsideABoxThatFitsTheDesktop) {
    std::string path = "/home/user/" + std::string(150, 'p') + "/eicar.com";
    TRect box;
    std::string text, title, buttons;
    app_->Steps.push_back([&] {
        auto* d = dynamic_cast<TDialog*>(TProgram::DeskTop->Current);
        ASSERT_TRUE(d);
        box = TRect(d->MakeGlobal(TPoint(0, 0)), d->MakeGlobal(d->Size));
        // The rows between the frame's top and the buttons, inside the margins.
        for (int y = box.A.Y + 2; y < box.B.Y - 4; ++y) {
            std::string row = RowBytes(y).substr(size_t(box.A.X + 3), size_t(box.B.X - box.A.X - 6));
            text += row.substr(0, row.find_last_not_of(' ') + 1);
        }
        title = RowText(box.A.Y);
        buttons = RowText(box.B.Y - 3);
        App::Key(kbEnter);
    });
    EXPECT_EQ(MessageBox("Cannot restore " + path + ": a file of that name is there", mfError | mfOKButton), cmOK);
    EXPECT_LE(box.B.X - box.A.X, 80);
    EXPECT_NE(title.find(" Error "), std::string::npos);
    // Wrapped at the blanks, or inside the path where it is wider than a row; nothing lost.
    EXPECT_EQ(text, "Cannot restore" + path + ": a file of that name is there");
    EXPECT_NE(buttons.find("OK"), std::string::npos);
}

}  // namespace
