// A small application on a headless screen for the menu and status line tests:
// the default status line, a two-submenu bar and the default desktop. Commands
// that reach the application are recorded; whenever a menu waits for input the
// screen is kept and Esc is typed, so that every menu unwinds by itself.
#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>
#include "platform/base/KeyCodes.h"
#include "platform/input/TKeyboard.h"
#include "platform/screen/THeadlessBackend.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TMenuBar.h"
#include "platform/tv/TProgram.h"
#include "platform/tv/TStatusLine.h"
#include "app/MenuTable.h"
#include "app/ShellCommands.h"
#include "tests/support/THeadlessSession.h"
#include "tests/support/THeadlessApp.h"

namespace menutest {

inline TMenuBar* SampleMenuBar(TRect r) {
    r.B.Y = r.A.Y + 1;
    return new TMenuBar(r, ShellMenu());
}

using Screen = std::vector<uint16_t>;

class TestApp : public THeadlessApp {
public:
    explicit TestApp(TStatusLineFactory statusLine = &TProgram::InitStatusLine)
        : THeadlessApp(statusLine, &SampleMenuBar, &TProgram::InitDeskTop) {}

    void HandleEvent(TEvent& event) override {
        TApplication::HandleEvent(event);
        if (event.What == evCommand) {
            Commands.push_back(event.Message.Command);
            ClearEvent(event);
        }
        if (EndState == cmQuit) {
            Commands.push_back(cmQuit);
            EndState = 0;
        }
    }

    void Idle() override {
        TApplication::Idle();
        Screens.push_back(TScreen::ScreenBuffer);
        if (Screens.size() > 100) throw std::runtime_error("a menu does not give up");
        Key(kbEsc);
    }

    std::vector<uint16_t> Commands;
    std::vector<Screen> Screens;  // what was shown each time a menu waited
};

class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override { session_.emplace(); }
    void TearDown() override {
        App.reset();
        session_.reset();
    }
    TestApp& Start(TestApp::TStatusLineFactory statusLine = &TProgram::InitStatusLine) {
        App = std::make_unique<TestApp>(statusLine);
        App->Redraw();
        return *App;
    }

    static std::string Text(const Screen& s, int x, int y, int n) {
        std::string t;
        for (int i = 0; i < n; ++i) t += char(s[size_t(y) * 80 + size_t(x + i)] & 0xFF);
        return t;
    }
    static uint8_t Attr(const Screen& s, int x, int y) { return uint8_t(s[size_t(y) * 80 + size_t(x)] >> 8); }

    std::unique_ptr<TestApp> App;

private:
    std::optional<THeadlessSession> session_;
};

// Attributes of the menu and status palettes in the colour application palette.
enum : uint8_t {
    kNormal = 0x70,
    kDisabled = 0x78,
    kShortcut = 0x74,
    kSelected = 0x20,
    kSelectedDisabled = 0x28,
    kSelectedShortcut = 0x24,
};

}  // namespace menutest
