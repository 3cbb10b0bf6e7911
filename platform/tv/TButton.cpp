/*
 * A push button that turns a click, a key or the cmDefault broadcast into its command. HandleEvent
 * decides when it is pressed and Press queues the command as an event; DrawState paints the face
 * up or down. AmDefault says which button answers cmDefault: a button with bfDefault holds it
 * until another one takes the focus, and the two settle this through broadcasts to their owner.
 */
#include "platform/tv/TButton.h"
#include <algorithm>
#include "platform/base/KeyCodes.h"
#include "platform/tv/Commands.h"
#include "platform/tv/HotKey.h"
#include "platform/tv/TGroup.h"

namespace {
constexpr uint8_t kShadowRight = 0xDC, kShadowBottom = 0xDF;
}  // namespace

TButton::TButton(const TRect& bounds, std::string_view title, uint16_t command, uint8_t flags)
    : TView(bounds), Title(title), Command(command), Flags(flags), AmDefault((flags & bfDefault) != 0) {
    // Pre-processing lets Alt with the hot letter work while another control has the focus;
    // post-processing does the same for the bare letter.
    Options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
    EventMask |= evBroadcast;
    if (!CommandEnabled(command)) State |= sfDisabled;
}

TPalette TButton::GetPalette() const { return palettes::Button; }

void TButton::Draw() { DrawState(false); }

void TButton::DrawState(bool down) {
    // The low byte is the plain attribute, also used to fill the face; the high byte is for the
    // marked letter. Disabled wins over focused, and focused over default.
    TAttrPair color;
    if (State & sfDisabled)
        color = GetColor(0x0404);
    else if (State & sfFocused)
        color = GetColor(0x0703);
    else if (AmDefault)
        color = GetColor(0x0602);
    else
        color = GetColor(0x0501);
    uint8_t shadow = uint8_t(GetColor(8));
    int face = Size.X - 1;            // the last column holds the shadow
    int titleRow = (Size.Y - 2) / 2;  // rows above the last one are the face
    // With 10 columns the face is 9 wide: columns 0 to 8 when up, 1 to 9 when down.
    int x0 = down ? 1 : 0;            // a pressed face moves onto its shadow
    // The last row is left for the shadow, except that a button one row high still draws its face;
    // titleRow is 0 there too, since -1 / 2 truncates to 0.
    for (int y = 0; y + 1 < Size.Y || (Size.Y == 1 && y == 0); ++y) {
        TDrawBuffer b;
        b.MoveChar(0, ' ', shadow, Size.X);
        b.MoveChar(x0, ' ', uint8_t(color), face);
        if (y == titleRow) {
            int len = CStrLen(Title);
            // A title 2 long on a face of 9 starts at 3; one wider than the face starts at 0
            // instead of a negative column.
            int x = (Flags & bfLeftJust) ? 1 : std::max((face - len) / 2, 0);
            b.MoveCStr(x0 + x, Title, color);
            // The title never runs over the shadow.
            b.MoveChar(x0 + face, ' ', shadow, Size.X - x0 - face);
        }
        if (!down) b.MoveChar(face, y == 0 ? kShadowRight : 0xDB, shadow, 1);
        WriteLine(0, y, Size.X, 1, b);
    }
    if (Size.Y > 1) {
        TDrawBuffer b;
        b.MoveChar(0, ' ', shadow, Size.X);
        if (!down) b.MoveChar(1, kShadowBottom, shadow, Size.X - 1);
        WriteLine(0, Size.Y - 1, Size.X, 1, b);
    }
}

void TButton::SetState(uint16_t aState, bool enable) {
    TView::SetState(aState, enable);
    if (aState & (sfSelected | sfActive | sfFocused | sfDisabled)) DrawView();
    if (aState & sfFocused) MakeDefault(enable);
}

void TButton::MakeDefault(bool enable) {
    // A bfDefault button does not announce its own focus; it only yields to the others' broadcasts
    // and takes the role back.
    if (Flags & bfDefault) return;
    Message(Owner, evBroadcast, enable ? cmGrabDefault : cmReleaseDefault, this);
    AmDefault = enable;
    DrawView();
}

void TButton::Press() {
    TEvent e;
    e.What = evCommand;
    e.Message.Command = Command;
    e.Message.InfoPtr = this;
    // Queued, not handled here, so the command arrives through the normal event loop after the
    // current event is done with.
    PutEvent(e);
}

void TButton::HandleEvent(TEvent& event) {
    TView::HandleEvent(event);
    bool disabled = (State & sfDisabled) != 0;
    switch (event.What) {
        case evMouseDown: {
            if (disabled) break;
            // Pressed when the button is released over its face.
            TRect face(0, 0, std::max(Size.X - 1, 1), std::max(Size.Y - 1, 1));
            bool down = false;
            // The first pass judges the mouse-down itself, later ones each move; the face is
            // redrawn only when the pointer crosses its edge.
            do {
                bool inside = face.Contains(MakeLocal(event.Mouse.Where));
                if (inside != down) {
                    down = inside;
                    DrawState(down);
                }
            } while (MouseEvent(event, evMouseMove));
            if (down) {
                DrawState(false);
                Press();
            }
            // Consumed even when the button was let go outside the face and nothing was pressed.
            ClearEvent(event);
            break;
        }
        case evKeyDown: {
            if (disabled) break;
            uint16_t k = event.KeyDown.KeyCode;
            bool focused = (State & sfFocused) != 0;
            // A bare letter counts after the focused control has let it pass.
            uint8_t hot = HotKey(Title);
            bool postProcess = Owner && Owner->Phase == phPostProcess;
            if (IsAltHotKey(event.KeyDown, hot) || (postProcess && IsPlainHotKey(event.KeyDown, hot)) ||
                (focused && (k == kbEnter || event.KeyDown.CharCode() == ' '))) {
                Press();
                ClearEvent(event);
            }
            break;
        }
        case evBroadcast:
            switch (event.Message.Command) {
                case cmDefault:
                    if (AmDefault && !disabled) {
                        Press();
                        ClearEvent(event);
                    }
                    break;
                case cmGrabDefault:
                case cmReleaseDefault:
                    if (Flags & bfDefault) {
                        // Grab switches this button's default role off while another has the
                        // focus; release switches it on again.
                        AmDefault = event.Message.Command == cmReleaseDefault;
                        DrawView();
                    }
                    break;
                case cmCommandSetChanged:
                    // Equal values mean the state is out of date: disabled with the command
                    // enabled, or the reverse. Only then is it flipped, which also redraws.
                    if (disabled == CommandEnabled(Command)) SetState(sfDisabled, !disabled);
                    break;
                default: break;
            }
            break;
        default: break;
    }
}
