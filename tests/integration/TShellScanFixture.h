// Whole scans through the application on the headless screen: each test works
// in a folder of its own under its home's TMPDIR, the current directory while it
// runs, where ./virotrap is the fake scanner (the default path VIROTRAP.EXE finds
// it). The tick hook calls onTick, and ends by force a run still going 30 s
// after Scan (valveFired tells).
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include "app/ShellCommands.h"
#include "app/TShellApp.h"
#include "platform/bios/TickService.h"
#include "platform/dos/ProcessTree.h"
#include "scan/ScanCommands.h"
#include "tests/support/THeadlessSession.h"
#include "tests/support/ScreenText.h"

namespace shellscantest {

inline const std::string kScanner = FIXTURE_DIR "/fake_scanner";

inline std::function<void()> onTick;
inline std::chrono::steady_clock::time_point valveAt;  // a run still going then is ended by force
inline bool valveFired = false;                        // and that happened in the last Scan
inline void TestTick() {
    if (onTick) onTick();
    if (std::chrono::steady_clock::now() > valveAt) {
        valveFired = true;
        processtree::SignalDescendants(getpid(), SIGKILL);
    }
}

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TShellScanFixture : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        std::string tmpl = (fs::temp_directory_path() / "vtshell-scan-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        old_ = fs::current_path();
        fs::current_path(dir_);
        fs::create_symlink(kScanner, dir_ / "virotrap");
        session_.emplace();
        SetTickVector(TestTick);
        App = std::make_unique<TShellApp>();
        App->Redraw();
    }
    // The folder goes with the test's home, which also puts the environment back.
    void TearDown() override {
        onTick = nullptr;
        App.reset();
        SetTickVector(BiosTickService);
        session_.reset();
        unsetenv("FAKE_SCANNER_SCRIPT");
        std::filesystem::current_path(old_);
    }

    void Script(const std::string& text) {
        std::ofstream(dir_ / "script") << text;
        setenv("FAKE_SCANNER_SCRIPT", (dir_ / "script").c_str(), 1);
    }
    void Scan(uint16_t command = cmTestCurrent) {
        valveAt = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        valveFired = false;
        TEvent e;
        e.What = evCommand;
        e.Message.Command = command;
        App->HandleEvent(e);
    }
    // Row y without its trailing blanks.
    static std::string Trimmed(int y) {
        std::string s = RowBytes(y);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    std::unique_ptr<TShellApp> App;
    std::filesystem::path dir_;

private:
    std::filesystem::path old_;
    std::optional<THeadlessSession> session_;
};

}  // namespace shellscantest
