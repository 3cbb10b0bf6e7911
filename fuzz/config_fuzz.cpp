// Loads arbitrary bytes as the configuration file into an options dialog and
// uses what it got: the switch builder, the path normalisation and drawing
// it on the desktop.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include "options/TOptionsDialog.h"
#include "platform/screen/THeadlessBackend.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TProgram.h"

namespace {

// The file in a temporary folder (by full name: the fuzzer keeps its corpus by
// relative names, so the current directory stays), and one application on a
// headless screen, for the whole run.
std::string folder;
std::string configName;

void RemoveFolder() {
    unlink(configName.c_str());
    rmdir(folder.c_str());
}

void SetUpOnce() {
    if (!folder.empty()) return;
    char tmpl[] = "/tmp/config-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    folder = tmpl;
    configName = folder + "/VTSHELL.CFG";
    std::atexit(RemoveFolder);
    TScreen::Init(std::make_unique<THeadlessBackend>(80, 25));
    new TApplication(&TProgram::InitStatusLine, &TProgram::InitMenuBar, &TProgram::InitDeskTop);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    if (FILE* f = std::fopen(configName.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    TOptionsDialog dialog(configName.c_str());
    if (dialog.AdditionalOptions->Buffer()[0] > 79 || dialog.ScannerPath->Buffer()[0] > 79) abort();
    // The command tail whole: the line as it was, then at most one " /X" for each
    // switch, then the additional options as stored.
    const std::string start(size % 80, 'T');
    std::string line = start;
    dialog.AppendSwitches(line);
    const std::string_view extra = dialog.AdditionalOptions->Text();
    if (line.compare(0, start.size(), start) != 0 || line.size() > start.size() + 3 * 32 + 1 + extra.size() ||
        (!extra.empty() &&
         (line.size() < extra.size() || line.compare(line.size() - extra.size(), extra.size(), extra) != 0)))
        abort();
    dialog.NormaliseScannerPath();
    if (dialog.ScannerPathText().empty() || dialog.ScannerPathText().size() > 79) abort();
    TProgram::DeskTop->Insert(&dialog);
    dialog.DrawView();
    TProgram::DeskTop->Delete(&dialog);
    return 0;
}
