/*
 * Offers an event to the subviews first and acts on cmNext and cmPrev only if the command is still
 * there. cmNext selects toward the back, wrapping to the front; Background goes in first, behind
 * later insertions.
 */
#include "platform/tv/TDeskTop.h"
#include "platform/tv/Commands.h"

TDeskTop::TDeskTop(const TRect& bounds) : TGroup(bounds) {
    GrowMode = gfGrowHiX | gfGrowHiY;
    Background = InitBackground(GetExtent());
    Insert(Background);
}

TBackground* TDeskTop::InitBackground(TRect r) { return new TBackground(r, 0xB0); }

void TDeskTop::HandleEvent(TEvent& event) {
    TGroup::HandleEvent(event);
    if (event.What == evCommand) {
        switch (event.Message.Command) {
            case cmNext:
                SelectNext(false);
                ClearEvent(event);
                break;
            case cmPrev:
                if (Current) Current->PutInFrontOf(Background);
                ClearEvent(event);
                break;
            default: break;
        }
    }
}
