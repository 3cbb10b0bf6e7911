// The application on the headless screen with a script for its waits: each
// time the program would wait for input (a dialog or window is up), the next
// step runs; with no step left, Esc is typed, so every dialog ends by itself.
// Each wait records what the desktop's front view was. During a scan the idle
// work is the application's own: the scan's keys are its script's business.
#pragma once
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>
#include "app/TShellApp.h"
#include "platform/base/KeyCodes.h"
#include "platform/tv/TDeskTop.h"
#include "tests/support/THeadlessSession.h"
#include "tests/support/THeadlessApp.h"
#include "tests/support/TTestHome.h"

class TScriptedShell : public TShellApp {
public:
    void Idle() override {
        TShellApp::Idle();
        if (ScanJob.Running) return;
        THeadlessApp::CountIdle(waits_, 200, "a dialog does not end");
        TView* front = DeskTop ? DeskTop->Current : nullptr;
        Seen.push_back(front ? typeid(*front).name() : "");
        if (Steps.empty()) return THeadlessApp::Key(kbEsc);
        auto step = std::move(Steps.front());
        Steps.pop_front();
        step();
    }
    // The desktop's front view as a T, or null.
    template <class T>
    static T* Front() {
        return DeskTop ? dynamic_cast<T*>(DeskTop->Current) : nullptr;
    }
    // A key or a command on the main screen, handled at once.
    void Press(uint16_t code) {
        TEvent e;
        e.What = evKeyDown;
        e.KeyDown.KeyCode = code;
        HandleEvent(e);
    }
    void Command(uint16_t command) {
        TEvent e;
        e.What = evCommand;
        e.Message.Command = command;
        HandleEvent(e);
    }

    std::deque<std::function<void()>> Steps;
    std::vector<std::string> Seen;

private:
    int waits_ = 0;
};

// The scripted application on an 80x25 headless screen, in a folder of the
// test's home that is the current directory too (no settings file of the
// caller's folder is read), for the length of one test.
class TShellSession {
public:
    TShellSession() : Dir(TTestHome::Current()->Root() + "/work"), old_(std::filesystem::current_path()) {
        std::filesystem::create_directories(Dir);
        std::filesystem::current_path(Dir);
        screen_.emplace();
        App = std::make_unique<TScriptedShell>();
        App->Redraw();
    }
    ~TShellSession() {
        App.reset();
        screen_.reset();
        std::filesystem::current_path(old_);
    }
    TShellSession(const TShellSession&) = delete;
    TShellSession& operator=(const TShellSession&) = delete;

    // The front end's report folder and virotrap's quarantine, in the home.
    static std::string Reports() { return TTestHome::Current()->State() + "/vtshell/reports"; }
    static std::string Quarantine() { return TTestHome::Current()->Data() + "/virotrap/quarantine"; }

    const std::string Dir;
    std::unique_ptr<TScriptedShell> App;

private:
    std::filesystem::path old_;
    std::optional<THeadlessSession> screen_;
};
