/*
 * Shows the items for the current help context and turns their keys and clicks into commands.
 * HandleEvent rewrites the event it was given, so its caller carries on with the command. Drawing
 * and hit testing both take their positions from Layout and so agree. Items points into Defs:
 * after a change to Defs it must be looked up again.
 */
#include "platform/tv/TStatusLine.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TProgram.h"

TStatusLine::TStatusLine(const TRect& bounds, std::vector<TStatusDef> defs) : TView(bounds), Defs(std::move(defs)) {
    Options |= ofPreProcess;
    EventMask |= evBroadcast;
    // The top and bottom edges both move with the owner's bottom edge, which keeps the line one
    // row high on the last row.
    GrowMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
    Items = FindItems(hcNoContext);
}

TPalette TStatusLine::GetPalette() const { return palettes::StatusLine; }

// The first match wins and both limits are included, so a narrow range must stand before a wide
// one that covers it.
const std::vector<TStatusItem>* TStatusLine::FindItems(uint16_t helpCtx) const {
    for (const TStatusDef& d : Defs)
        if (helpCtx >= d.Min && helpCtx <= d.Max) return &d.Items;
    return nullptr;
}

void TStatusLine::Update() {
    uint16_t h = TProgram::Application ? TProgram::Application->GetHelpCtx() : HelpCtx;
    const std::vector<TStatusItem>* p = FindItems(h);
    // The pressed index belongs to the old list and would mean another item in the new one, so it
    // is dropped.
    if (p != Items) {
        Items = p;
        pressed_ = -1;
        DrawView();
    }
}

// Shown items lie side by side from column 0, each as " text ".
template <class F>
void TStatusLine::Layout(F&& place) const {
    if (!Items) return;
    int x = 0;
    for (size_t i = 0; i < Items->size(); ++i) {
        const TStatusItem& item = (*Items)[i];
        // An item without text takes no room and can't be clicked, but HandleEvent still matches
        // its key.
        if (item.Text.empty()) continue;
        int w = CStrLen(item.Text) + 2;
        // The first item that doesn't fit ends the row, even if a later one is shorter. An item of
        // 10 shown cells takes 12 columns, 0 to 11, and the next starts at 12.
        if (x + w > Size.X) break;
        place(int(i), x, w);
        x += w;
    }
}

void TStatusLine::Draw() {
    TAttrPair normal = GetColor(0x0301), disabled = GetColor(0x0202);
    TAttrPair selected = GetColor(0x0604), selectedDisabled = GetColor(0x0505);
    TDrawBuffer b;
    b.MoveChar(0, ' ', uint8_t(normal), Size.X);
    Layout([&](int i, int x, int w) {
        const TStatusItem& item = (*Items)[size_t(i)];
        bool enabled = CommandEnabled(item.Command);
        TAttrPair color = i == pressed_ ? (enabled ? selected : selectedDisabled) : (enabled ? normal : disabled);
        b.MoveChar(x, ' ', uint8_t(color), w);
        b.MoveCStr(x + 1, item.Text, color);
    });
    WriteLine(0, 0, Size.X, 1, b);
}

int TStatusLine::ItemAt(TPoint local) const {
    if (local.Y != 0 || local.X < 0) return -1;
    int found = -1;
    Layout([&](int i, int x, int w) {
        if (found < 0 && local.X >= x && local.X < x + w) found = i;
    });
    return found;
}

// On false the event is untouched, so callers can go on searching or clear it themselves.
bool TStatusLine::Issue(TEvent& event, int index) const {
    if (!Items || index < 0 || size_t(index) >= Items->size()) return false;
    uint16_t command = (*Items)[size_t(index)].Command;
    if (command == 0 || !CommandEnabled(command)) return false;
    // In place: the rest of the routing sees the command instead of the key.
    event.What = evCommand;
    event.Message.Command = command;
    event.Message.InfoPtr = nullptr;
    return true;
}

void TStatusLine::HandleEvent(TEvent& event) {
    TView::HandleEvent(event);
    switch (event.What) {
        case evKeyDown:
            if (!Items) break;
            // A match whose command is disabled doesn't end the search: a later item with the same
            // key may still take it. With no taker the key passes on unchanged.
            for (size_t i = 0; i < Items->size(); ++i) {
                if ((*Items)[i].KeyCode == event.KeyDown.KeyCode && Issue(event, int(i))) break;
            }
            break;
        case evMouseDown: {
            if (ItemAt(MakeLocal(event.Mouse.Where)) < 0) {
                ClearEvent(event);
                break;
            }
            // Follow the mouse until the button is released; the item under it then counts.
            // Anything else that arrives meanwhile cancels the click and is kept for later.
            TEvent e = event;
            // The first round handles the press itself, so the item lights up before any new event
            // is fetched.
            for (;;) {
                if (e.What & (evMouseDown | evMouseMove | evMouseAuto | evMouseUp)) {
                    int under = ItemAt(MakeLocal(e.Mouse.Where));
                    if (under != pressed_) {
                        pressed_ = under;
                        DrawView();
                    }
                    if (e.What == evMouseUp) break;
                } else if (e.What != evNothing) {
                    // With pressed_ at -1 Issue refuses below, and the click ends without a
                    // command.
                    PutEvent(e);
                    pressed_ = -1;
                    break;
                }
                GetEvent(e);
            }
            // Kept aside because pressed_ is reset and the line redrawn before the command goes
            // out. The event rewritten is the original press, not the release held in e.
            int released = pressed_;
            pressed_ = -1;
            DrawView();
            if (!Issue(event, released)) ClearEvent(event);
            break;
        }
        case evBroadcast:
            if (event.Message.Command == cmCommandSetChanged) DrawView();
            break;
        default: break;
    }
}
