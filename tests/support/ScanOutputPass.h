// One pass of scanner output all the way to the screen: the output decoder
// feeding the video hook, whose teletype handler colours each character into the
// text window and whose mode-set handler watches for graphics, on the 80x25
// headless screen the caller set up. The output comes in pieces, as reads of the
// scanner's terminal bring it, either one video call per character or in runs;
// the result holds what a user could see after each piece (where a flush could
// show it) and the rows that left the top of the window, so that two passes can
// be compared.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "platform/bios/TTextWindow.h"
#include "platform/bios/VideoService.h"
#include "platform/dos/TChildOutputDecoder.h"
#include "platform/input/TKeyboard.h"
#include "platform/screen/TScreen.h"
#include "scan/RunState.h"
#include "scan/VideoHook.h"

struct TScanOutputOptions {
    bool Colored = true;
    bool MainCoding = false;  // "/m" in the command line
    bool Narrow = false;      // a window narrower than the screen, else the desktop's area
    size_t Piece = 4096;      // bytes per read
    bool Runs = true;         // runs of characters, else one call per character
    bool KeyWaiting = false;  // a key nobody takes waits in the keyboard buffer
};

struct TScanOutputPass {
    std::vector<uint16_t> Screen;
    std::string Line;
    bool Virus = false, Final = false, Polling = false, Valid = false;
    std::vector<uint64_t> Pieces;  // a hash of the screen and cursor after each piece
    uint64_t ScrolledOut = 0;      // a hash of the rows that left the top, in order
    bool Intact = true;            // nothing outside the window was written, the hook is free
    bool operator==(const TScanOutputPass&) const = default;
};

namespace scanoutputpass {
inline uint64_t scrolledOut = 0;

inline uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001B3ull; }

struct TCountRows : TScrolledRowObserver {
    void OnRowScrolledOut(const uint16_t* cells, int width) override {
        scrolledOut = Mix(scrolledOut, uint64_t(width));
        for (int x = 0; x < width; ++x) scrolledOut = Mix(scrolledOut, cells[x]);
    }
};
inline TCountRows CountRow;

inline uint64_t ScreenHash() {
    uint64_t h = Mix(Mix(14695981039346656037ull, uint64_t(TScreen::CursorPos.X)), uint64_t(TScreen::CursorPos.Y));
    for (uint16_t cell : TScreen::ScreenBuffer) h = Mix(h, cell);
    return h;
}
}  // namespace scanoutputpass

inline TScanOutputPass PassScanOutput(const uint8_t* data, size_t size, const TScanOutputOptions& o) {
    using namespace scanoutputpass;
    constexpr uint16_t kOutside = 0x7000 | 'M';  // the menu and status rows must stay as they are
    TScreen::Clear(kOutside);
    TScreen::Blanked = false;
    if (o.Narrow)
        TTextWindow::Window(11, 2, 70, 24);
    else
        TTextWindow::Window(1, 2, 80, 24);
    TTextWindow::TextAttr = 0x1E;
    TTextWindow::ClrScr();
    ReportLine.Start(o.Colored, o.MainCoding);
    InVideoHook = false;
    TickPolling = true;
    ScreenValid = true;
    VirusFound = false;
    FinalBeep = true;
    OldInt10 = BiosVideoService;
    OldInt10String = BiosVideoString;
    SetVideoVector(VideoHook);
    SetVideoStringVector(VideoHookString);
    scrolledOut = 0;
    TTextWindow::RowObserver = &CountRow;
    if (o.KeyWaiting) {
        TEvent key;
        key.What = evKeyDown;
        key.KeyDown.KeyCode = 0x3B00;  // F1: no application here takes it
        TKeyboard::Inject(key);
    }

    TScanOutputPass pass;
    TChildOutputDecoder decoder;
    auto sink = [](TChildOutputDecoder::TKind kind, uint8_t b) {
        CallVideo(kind == TChildOutputDecoder::kTeletype ? 0x0E : 0x00, b);
        return true;
    };
    const size_t piece = std::max<size_t>(o.Piece, 1);
    for (size_t at = 0; at < size; at += piece) {
        size_t n = std::min(piece, size - at);
        if (o.Runs)
            decoder.FeedRuns(
                data + at, n,
                [](const uint8_t* s, size_t len) {
                    CallVideoString(s, len);
                    return true;
                },
                sink);
        else
            decoder.Feed(data + at, n, sink);
        pass.Pieces.push_back(ScreenHash());
    }
    decoder.Finish(sink);
    TTextWindow::RowObserver = nullptr;
    if (o.KeyWaiting) TKeyboard::Init(TKeyboard::Fd());  // the key goes
    SetVideoVector(BiosVideoService);
    SetVideoStringVector(BiosVideoString);

    pass.Intact = !InVideoHook && ReportLine.LineBuf().size() <= 80;
    // A text-mode set clears the whole screen as the BIOS did; short of that, the
    // cells outside the window are untouched.
    bool cleared = TScreen::At(0, 0) != kOutside;
    for (int y = 0; y < 25 && !cleared; ++y)
        for (int x = 0; x < 80; ++x) {
            bool inside = y >= 1 && y < 24 && (!o.Narrow || (x >= 10 && x < 70));
            if (!inside && TScreen::At(x, y) != kOutside) pass.Intact = false;
        }
    pass.Screen = TScreen::ScreenBuffer;
    pass.Line = std::string(ReportLine.LineBuf());
    pass.Virus = VirusFound;
    pass.Final = FinalBeep;
    pass.Polling = TickPolling;
    pass.Valid = ScreenValid;
    pass.ScrolledOut = scrolledOut;
    return pass;
}
