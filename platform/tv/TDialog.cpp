#include "platform/tv/TDialog.h"
#include "platform/bios/KeyCodes.h"
#include "platform/tv/Commands.h"

TDialog::TDialog(const TRect& bounds, std::string_view title) : TWindow(bounds, title, wnNoNumber) {
    GrowMode = 0;
    Flags = wfMove | wfClose;
    Palette = wpGrayWindow;
}

TPalette TDialog::GetPalette() const { return Palettes::Dialog; }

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

bool TDialog::Valid(uint16_t command) {
    return command == cmCancel || TWindow::Valid(command);
}
