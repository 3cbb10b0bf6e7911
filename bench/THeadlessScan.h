// One whole scan driven without a terminal, as the integration tests drive it:
// a scratch directory holding the fake scanner as ./virotrap (the default path
// VIROTRAP.EXE finds it), a headless screen, the application, and Test/Current
// drive, so that the video hook, the report colouring, the key poll and the text
// window are all on the output path. OnTick runs at every tick of the run.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "app/TShellApp.h"
#include "platform/screen/THeadlessBackend.h"

class THeadlessScan {
public:
    // scanner: the fake scanner's path. backend: null for a plain headless one.
    explicit THeadlessScan(const std::string& scanner, std::unique_ptr<THeadlessBackend> backend = nullptr);
    ~THeadlessScan();
    THeadlessScan(const THeadlessScan&) = delete;
    THeadlessScan& operator=(const THeadlessScan&) = delete;

    // The fake scanner's script for the next runs, one command a line.
    void Script(const std::string& text);
    // Runs one scan with the report coloured and no beeps; its length in seconds.
    double Run();
    // A file in the scratch directory (for the script's pid and marker files).
    std::string Path(const std::string& name) const;
    THeadlessBackend& Backend() const;
    // The text of row y of the screen buffer.
    static std::string Row(int y);
    // Puts a key into the keyboard buffer as if typed.
    static void Key(uint16_t code);

    std::unique_ptr<TShellApp> App;
    static std::function<void()> OnTick;

private:
    std::string dir_;
    std::string old_;
};
