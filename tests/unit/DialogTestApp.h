// An application on a headless 80x25 screen (desktop 80x23) for running the
// settings dialogs: each time a modal dialog waits for input, the next scripted
// step runs; with no step left, Esc is typed, so every dialog ends by itself.
#pragma once
#include "tests/support/THeadlessSession.h"
#include "tests/support/THeadlessApp.h"
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <cstring>
#include "platform/base/KeyCodes.h"
#include "platform/input/TKeyboard.h"
#include "tests/support/ScreenText.h"
#include "platform/screen/THeadlessBackend.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TProgram.h"
#include "tests/unit/OptionsTestDir.h"

namespace optionstest {

class DialogTestApp : public THeadlessApp {
public:
    DialogTestApp() : THeadlessApp(&TProgram::InitStatusLine, &TProgram::InitMenuBar, &TProgram::InitDeskTop) {}

    void Idle() override {
        TApplication::Idle();
        CountIdle(idles_, 100, "a dialog does not end");
        if (Steps.empty()) return Key(kbEsc);
        auto step = std::move(Steps.front());
        Steps.pop_front();
        step();
    }

    // The modal view on the desktop (the one that waits).
    template <class T>
    static T* Modal() {
        return dynamic_cast<T*>(TProgram::DeskTop->Current);
    }

    std::deque<std::function<void()>> Steps;

private:
    int idles_ = 0;
};

class DialogTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        session_.emplace();
        App = std::make_unique<DialogTestApp>();
        App->Redraw();
    }
    void TearDown() override {
        App.reset();
        session_.reset();
        TempDirTest::TearDown();
    }
    // Screen row y from column x, n bytes.
    static std::string At(int x, int y, size_t n) { return RowBytes(y).substr(size_t(x), n); }

    std::unique_ptr<DialogTestApp> App;

private:
    std::optional<THeadlessSession> session_;
};

}  // namespace optionstest
