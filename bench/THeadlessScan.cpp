/*
 * Sets up a complete application on a headless screen and times scans in it. The constructor moves
 * the process into a scratch directory, then starts screen, keyboard, tick handler and application
 * in that order, and the destructor undoes this. Script writes the fake scanner's commands and
 * must come before the Run that needs them. Working directory, environment and tick handler belong
 * to the whole process, so instances cannot overlap.
 */
#include "bench/THeadlessScan.h"
#include <stdlib.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include "app/ShellCommands.h"
#include "bench/BenchClock.h"
#include "options/TOptionsDialog.h"
#include "platform/bios/TickService.h"
#include "platform/input/TKeyboard.h"
#include "platform/screen/TScreen.h"

namespace fs = std::filesystem;

std::function<void()> THeadlessScan::OnTick;

namespace {
void BenchTick() {
    if (THeadlessScan::OnTick) THeadlessScan::OnTick();
}
}  // namespace

THeadlessScan::THeadlessScan(const std::string& scanner, std::unique_ptr<THeadlessBackend> backend) {
    char pattern[] = "/tmp/vtshell-bench-XXXXXX";
    if (!mkdtemp(pattern)) throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    dir_ = pattern;
    old_ = fs::current_path();
    fs::current_path(dir_);
    // The working directory has already changed, so a relative scanner path is joined to the old
    // one; an absolute path replaces it in the join.
    fs::create_symlink(fs::absolute(fs::path(old_) / scanner), fs::path(dir_) / "virotrap");
    // The reports every scan keeps go to the scratch directory.
    setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
    TScreen::Init(backend ? std::move(backend) : std::make_unique<THeadlessBackend>(80, 25));
    TKeyboard::Init(-1);
    // Installed before the scan: the scan's tick hook calls it as the previous handler.
    SetTickVector(BenchTick);
    App = std::make_unique<TShellApp>();
    App->Redraw();
    App->Idle();  // the clock shows the time, as after the program's first event step
    App->OptionsDialog->EnvironmentOptions->Value = eoColored;
}

THeadlessScan::~THeadlessScan() {
    OnTick = nullptr;
    // The application goes first, while the screen and keyboard it was built on still exist.
    App.reset();
    SetTickVector(BiosTickService);
    TKeyboard::Done();
    TScreen::Done();
    unsetenv("FAKE_SCANNER_SCRIPT");
    std::error_code ignored;
    // Leaves the scratch directory before deleting it; the error_code forms report failure without
    // throwing from a destructor.
    fs::current_path(old_, ignored);
    fs::remove_all(dir_, ignored);
}

void THeadlessScan::Script(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before a scan starts.
    std::ofstream(Path("script")) << text;
    setenv("FAKE_SCANNER_SCRIPT", Path("script").c_str(), 1);
}

double THeadlessScan::Run() {
    TEvent e;
    e.What = evCommand;
    e.Message.Command = cmTestCurrent;
    double start = NowSeconds();
    App->HandleEvent(e);
    return NowSeconds() - start;
}

std::string THeadlessScan::Path(const std::string& name) const { return dir_ + "/" + name; }

// The cast holds because the constructor installs a THeadlessBackend or a class derived from it.
THeadlessBackend& THeadlessScan::Backend() const { return *static_cast<THeadlessBackend*>(TScreen::Backend()); }

std::string THeadlessScan::Row(int y) {
    std::string s;
    for (int x = 0; x < TScreen::ScreenWidth; ++x) s += char(TScreen::At(x, y) & 0xFF);
    return s;
}

void THeadlessScan::Key(uint16_t code) {
    TEvent e;
    e.What = evKeyDown;
    e.KeyDown.KeyCode = code;
    TKeyboard::Inject(e);
}
