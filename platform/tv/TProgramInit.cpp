// The framework's default status line and menu bar.
#include "platform/base/KeyCodes.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TMenuBar.h"
#include "platform/tv/TProgram.h"
#include "platform/tv/TStatusLine.h"

// Keeps only the last row of r: with r ending at 25 the top becomes 24. The single definition
// spans help contexts 0 to 0xFFFF, so the same keys apply in every context.
TStatusLine* TProgram::InitStatusLine(TRect r) {
    r.A.Y = r.B.Y - 1;
    return new TStatusLine(r, {TStatusDef{0,
                                          0xFFFF,
                                          {{"~Alt-X~ Exit", kbAltX, cmQuit},
                                           {"", kbAltX, cmQuit},
                                           {"", kbF10, cmMenu},
                                           {"", kbAltF3, cmClose},
                                           {"", kbF5, cmZoom},
                                           {"", kbCtrlF5, cmResize},
                                           {"", kbF6, cmNext},
                                           {"", kbShiftF6, cmPrev}}}});
}

// Keeps only the first row of r. With a null menu the bar counts as having no items.
TMenuBar* TProgram::InitMenuBar(TRect r) {
    r.B.Y = r.A.Y + 1;
    return new TMenuBar(r, nullptr);
}
