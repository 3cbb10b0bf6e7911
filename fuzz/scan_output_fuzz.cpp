// Scanner output all the way to the screen (tests/support/ScanOutputPass.h). Any
// bytes must leave every write inside the window and the screen buffer intact,
// and handing the hook runs of characters (CR and LF inside them, the window
// scrolling lazily) must act exactly as one call per character: the same screen
// and cursor after every piece of output, the same rows leaving the top of the
// window in the same order, the same line buffer and flags.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include "platform/input/TKeyboard.h"
#include "platform/screen/THeadlessBackend.h"
#include "platform/screen/TScreen.h"
#include "tests/support/ScanOutputPass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        TScreen::Init(std::make_unique<THeadlessBackend>(80, 25));
        TKeyboard::Init(-1);
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    // The first byte picks the options: colouring, "/m" in the command line, a
    // narrow window, and the size of the pieces.
    TScanOutputOptions o;
    o.Colored = (data[0] & 1) != 0;
    o.MainCoding = (data[0] & 2) != 0;
    o.Narrow = (data[0] & 4) != 0;
    o.Piece = 1 + size_t(data[0] >> 3) * 61;
    o.Runs = false;
    TScanOutputPass one = PassScanOutput(data + 1, size - 1, o);
    o.Runs = true;
    TScanOutputPass runs = PassScanOutput(data + 1, size - 1, o);
    if (!one.Intact || !(one == runs)) std::abort();
    TScreen::Blanked = false;
    return 0;
}
