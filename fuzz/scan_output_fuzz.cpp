// Scanner output all the way to the screen: the output decoder feeding the video
// hook, whose teletype handler colours each character into the text window and
// whose mode-set handler watches for graphics, on a headless screen. Any bytes
// must leave every write inside the window and the screen buffer intact.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include "platform/bios/TextWindow.h"
#include "platform/bios/VideoService.h"
#include "platform/dos/ScannerOutputDecoder.h"
#include "platform/input/TKeyboard.h"
#include "platform/screen/THeadlessBackend.h"
#include "platform/screen/TScreen.h"
#include "scan/RunState.h"
#include "scan/VideoHook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        TScreen::Init(std::make_unique<THeadlessBackend>(80, 25));
        TKeyboard::Init(-1);
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    // The first byte picks the options: colouring, and "/m" in the command line.
    TScreen::Clear(0x7000 | 'M');  // the menu and status rows must stay as they are
    TTextWindow::Window(1, 2, 80, 24);
    TTextWindow::TextAttr = 0x1E;
    TTextWindow::ClrScr();
    ReportLine.Start((data[0] & 1) != 0, (data[0] & 2) != 0);
    InVideoHook = false;
    TickPolling = true;
    ScreenValid = true;
    OldInt10 = BiosVideoService;
    SetVideoVector(VideoHook);

    TScannerOutputDecoder decoder;
    auto sink = [](TScannerOutputDecoder::TKind kind, uint8_t b) {
        CallVideo(kind == TScannerOutputDecoder::kTeletype ? 0x0E : 0x00, b);
        return true;
    };
    decoder.Feed(data + 1, size - 1, sink);
    decoder.Finish(sink);
    SetVideoVector(BiosVideoService);

    if (InVideoHook) std::abort();
    if (ReportLine.LineBuf().size() > 80) std::abort();
    // A text-mode set clears the whole screen as the BIOS did; short of that, the
    // rows outside the window are untouched.
    bool cleared = TScreen::At(0, 0) != (0x7000 | 'M');
    for (int x = 0; x < 80 && !cleared; ++x)
        if (TScreen::At(x, 0) != (0x7000 | 'M') || TScreen::At(x, 24) != (0x7000 | 'M')) std::abort();
    TScreen::Blanked = false;
    return 0;
}
