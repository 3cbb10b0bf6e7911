// One test's screen and keyboard: a headless screen of the given size and mode,
// a keyboard that only takes injected events, and the framework's command set
// put back as it was when the test ends.
#pragma once
#include <memory>
#include "platform/input/TKeyboard.h"
#include "platform/screen/THeadlessBackend.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/TView.h"

class THeadlessSession {
public:
    explicit THeadlessSession(int width = 80, int height = 25, uint16_t mode = smCO80) {
        TScreen::Init(std::make_unique<THeadlessBackend>(width, height, mode));
        TKeyboard::Init(-1);
        TView::GetCommands(commands_);
    }
    ~THeadlessSession() {
        TView::SetCommands(commands_);
        TView::CommandSetChanged = false;
        TKeyboard::Done();
        TScreen::Done();
    }
    THeadlessSession(const THeadlessSession&) = delete;
    THeadlessSession& operator=(const THeadlessSession&) = delete;

    static THeadlessBackend& Backend() { return *static_cast<THeadlessBackend*>(TScreen::Backend()); }

private:
    TCommandSet commands_;
};
