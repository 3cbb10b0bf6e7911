// Scanner output all the way to the screen: the output decoder feeding the video
// hook, whose teletype handler colours each character into the text window and
// whose mode-set handler watches for graphics, on a headless screen. Any bytes
// must leave every write inside the window and the screen buffer intact, and
// handing the hook runs of characters must act exactly as one call per character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "platform/bios/TextWindow.h"
#include "platform/bios/VideoService.h"
#include "platform/dos/ScannerOutputDecoder.h"
#include "platform/input/TKeyboard.h"
#include "platform/screen/THeadlessBackend.h"
#include "platform/screen/TScreen.h"
#include "scan/RunState.h"
#include "scan/VideoHook.h"

namespace {
struct TResult {
    std::vector<uint16_t> Screen;
    std::string Line;
    bool Virus, Final, Polling, Valid;
};

// One pass of the input, through the per-character calls or in runs.
TResult Pass(const uint8_t* data, size_t size, bool runs) {
    TScreen::Clear(0x7000 | 'M');  // the menu and status rows must stay as they are
    TScreen::Blanked = false;
    TTextWindow::Window(1, 2, 80, 24);
    TTextWindow::TextAttr = 0x1E;
    TTextWindow::ClrScr();
    ReportLine.Start((data[0] & 1) != 0, (data[0] & 2) != 0);
    InVideoHook = false;
    TickPolling = true;
    ScreenValid = true;
    VirusFound = false;
    FinalBeep = true;
    OldInt10 = BiosVideoService;
    OldInt10String = BiosVideoString;
    SetVideoVector(VideoHook);
    SetVideoStringVector(VideoHookString);

    TScannerOutputDecoder decoder;
    auto sink = [](TScannerOutputDecoder::TKind kind, uint8_t b) {
        CallVideo(kind == TScannerOutputDecoder::kTeletype ? 0x0E : 0x00, b);
        return true;
    };
    if (runs)
        decoder.FeedRuns(data + 1, size - 1, [](const uint8_t* s, size_t n) { CallVideoString(s, n); return true; },
                         sink);
    else
        decoder.Feed(data + 1, size - 1, sink);
    decoder.Finish(sink);
    SetVideoVector(BiosVideoService);
    SetVideoStringVector(BiosVideoString);

    if (InVideoHook) std::abort();
    if (ReportLine.LineBuf().size() > 80) std::abort();
    // A text-mode set clears the whole screen as the BIOS did; short of that, the
    // rows outside the window are untouched.
    bool cleared = TScreen::At(0, 0) != (0x7000 | 'M');
    for (int x = 0; x < 80 && !cleared; ++x)
        if (TScreen::At(x, 0) != (0x7000 | 'M') || TScreen::At(x, 24) != (0x7000 | 'M')) std::abort();
    return {TScreen::ScreenBuffer, std::string(ReportLine.LineBuf()), VirusFound, FinalBeep, TickPolling,
            ScreenValid};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        TScreen::Init(std::make_unique<THeadlessBackend>(80, 25));
        TKeyboard::Init(-1);
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    // The first byte picks the options: colouring, and "/m" in the command line.
    TResult one = Pass(data, size, false), runs = Pass(data, size, true);
    if (one.Screen != runs.Screen || one.Line != runs.Line || one.Virus != runs.Virus || one.Final != runs.Final ||
        one.Polling != runs.Polling || one.Valid != runs.Valid)
        std::abort();  // runs of characters must act exactly as one call per character
    TScreen::Blanked = false;
    return 0;
}
