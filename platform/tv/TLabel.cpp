/*
 * Draws a control's caption and passes clicks and hot keys on to the linked control. Focus
 * broadcasts switch Light, which in turn picks the colours.
 */
#include "platform/tv/TLabel.h"
#include "platform/tv/Commands.h"
#include "platform/tv/HotKey.h"
#include "platform/tv/TGroup.h"

TLabel::TLabel(const TRect& bounds, std::string_view text, TView* link) : TStaticText(bounds, text), Link(link) {
    // Pre-processing catches the Alt key ahead of the focused control, post-processing the bare
    // letter after it; without evBroadcast in the mask the focus messages would not arrive.
    Options |= ofPreProcess | ofPostProcess;
    EventMask |= evBroadcast;
}

TPalette TLabel::GetPalette() const { return palettes::Label; }

void TLabel::Draw() {
    // The low byte colours plain text and blanks, the high byte the hot letter between tildes.
    TAttrPair color = Light ? GetColor(0x0402) : GetColor(0x0301);
    TDrawBuffer b;
    b.MoveChar(0, ' ', uint8_t(color), Size.X);
    b.MoveCStr(1, Text, color);
    WriteLine(0, 0, Size.X, 1, b);
}

void TLabel::FocusLink() {
    // A missing, unselectable or disabled link is passed over, yet the caller still consumes the
    // event.
    if (Link && (Link->Options & ofSelectable) && !(Link->State & sfDisabled)) Link->Focus();
}

void TLabel::HandleEvent(TEvent& event) {
    TStaticText::HandleEvent(event);
    if (event.What == evMouseDown) {
        FocusLink();
        ClearEvent(event);
    } else if (event.What == evKeyDown) {
        // A bare letter counts after the focused control has let it pass.
        uint8_t hot = HotKey(Text);
        bool postProcess = Owner && Owner->Phase == phPostProcess;
        if (IsAltHotKey(event.KeyDown, hot) || (postProcess && IsPlainHotKey(event.KeyDown, hot))) {
            FocusLink();
            ClearEvent(event);
        }
    } else if (event.What == evBroadcast &&
               (event.Message.Command == cmReceivedFocus || event.Message.Command == cmReleasedFocus)) {
        // Compared, never followed: the link may already be gone while the group is destroyed.
        bool light = event.Message.Command == cmReceivedFocus ? event.Message.InfoPtr == Link
                                                              : Light && event.Message.InfoPtr != Link;
        // A cmReleasedFocus from another view leaves Light as it was, so nothing is redrawn for
        // it.
        if (light != Light) {
            Light = light;
            DrawView();
        }
    }
}
