#include "platform/tv/TDialog.h"
#include <algorithm>
#include "platform/base/KeyCodes.h"
#include "platform/tv/Commands.h"

TDialog::TDialog(const TRect& bounds, std::string_view title) : TWindow(bounds, title, wnNoNumber) {
    GrowMode = 0;
    Flags = wfMove | wfClose;
    Palette = wpGrayWindow;
}

TPalette TDialog::GetPalette() const { return palettes::Dialog; }

void TDialog::CalcBounds(TRect& bounds, TPoint delta) {
    // The owner was resized: the dialog keeps its whole size (what the screen
    // cannot hold is clipped), so it is whole again when the screen grows. One
    // that sat centred is centred again; another moves up and left as far as
    // it must to stay on the screen, never past the top left.
    bounds = GetBounds();
    if (!Owner) return;
    auto place = [](int& a, int& b, int room, int oldRoom) {
        int size = b - a;
        int centre = (oldRoom - size) / 2;  // as inserting centres it, or as a resize did
        bool centred = a == centre || a == std::max(centre, 0);
        if (centred)
            a = (room - size) / 2;
        else if (a + size > room)
            a = room - size;
        a = std::max(a, 0);
        b = a + size;
    };
    place(bounds.A.X, bounds.B.X, Owner->Size.X, Owner->Size.X - delta.X);
    place(bounds.A.Y, bounds.B.Y, Owner->Size.Y, Owner->Size.Y - delta.Y);
}

void TDialog::HandleEvent(TEvent& event) {
    TWindow::HandleEvent(event);
    if (event.What == evKeyDown) {
        if (event.KeyDown.KeyCode == kbEsc) {
            event.What = evCommand;
            event.Message.Command = cmCancel;
            event.Message.InfoPtr = nullptr;
            PutEvent(event);
            ClearEvent(event);
        } else if (event.KeyDown.KeyCode == kbEnter) {
            event.What = evBroadcast;
            event.Message.Command = cmDefault;
            event.Message.InfoPtr = nullptr;
            PutEvent(event);
            ClearEvent(event);
        }
    } else if (event.What == evCommand) {
        switch (event.Message.Command) {
            case cmOK:
            case cmCancel:
            case cmYes:
            case cmNo:
                if (State & sfModal) {
                    EndModal(event.Message.Command);
                    ClearEvent(event);
                }
                break;
            default: break;
        }
    }
}

bool TDialog::Valid(uint16_t command) { return command == cmCancel || TWindow::Valid(command); }
