/*
 * Runs menus modally, from the bar down through nested boxes. HandleEvent turns a click, an Alt
 * letter or cmMenu into ExecuteFrom, whose ExecView call leads to Execute. That loop asks
 * KeyAction or MouseAction for the next step and RunSubMenu for a box, which runs the same loop
 * one level down. A nonzero result closes level after level and is posted as a command at the end.
 * An event meant for an outer level is put back by Leave, and the outer loop reads it again.
 */
#include "platform/tv/TMenuView.h"
#include <algorithm>
#include <cctype>
#include "platform/base/KeyCodes.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TGroup.h"
#include "platform/tv/TMenuBox.h"
#include "platform/tv/TProgram.h"

namespace {
// Takes an unsigned byte because toupper is undefined for negative characters.
uint8_t Upper(uint8_t ch) { return uint8_t(std::toupper(ch)); }

// Searches depth first in menu order. A disabled item does not end the search, so a later enabled
// one with the same key can still match.
TMenuItem* FindHotKey(TMenu& menu, uint16_t keyCode) {
    for (TMenuItem& item : menu.Items) {
        if (item.IsSeparator()) continue;
        if (item.IsSubMenu()) {
            if (TMenuItem* p = FindHotKey(*item.SubMenu, keyCode)) return p;
        } else if (item.KeyCode == keyCode && TMenuView::ItemEnabled(item)) {
            return &item;
        }
    }
    return nullptr;
}
}  // namespace

TMenuView::TMenuView(const TRect& bounds, TMenu* menu, TMenuView* parent)
    : TView(bounds), Menu(menu), ParentMenu(parent) {
    EventMask |= evBroadcast;
}

TPalette TMenuView::GetPalette() const { return palettes::MenuView; }

bool TMenuView::ItemEnabled(const TMenuItem& item) {
    if (item.IsSeparator() || item.Disabled) return false;
    return item.IsSubMenu() || CommandEnabled(item.Command);
}

TMenuView* TMenuView::TopMenu() {
    TMenuView* p = this;
    while (p->ParentMenu) p = p->ParentMenu;
    return p;
}

TMenuItem* TMenuView::FindItem(uint8_t ch) {
    if (!Menu || ch == 0) return nullptr;
    ch = Upper(ch);
    for (TMenuItem& item : Menu->Items) {
        // The letter after the first tilde counts, in either case: "~F~ile" answers to f and F.
        // Disabled items are returned too, so callers must check ItemEnabled.
        size_t pos = item.Name.find('~');
        if (pos != std::string::npos && pos + 1 < item.Name.size() && Upper(uint8_t(item.Name[pos + 1])) == ch)
            return &item;
    }
    return nullptr;
}

TMenuItem* TMenuView::HotKey(uint16_t keyCode) {
    if (!Menu || keyCode == kbNoKey) return nullptr;
    return FindHotKey(*Menu, keyCode);
}

TRect TMenuView::GetItemRect(int) { return TRect(); }

TMenuView* TMenuView::NewSubView(const TRect& bounds, TMenu* menu, TMenuView* parent) {
    return new TMenuBox(bounds, menu, parent);
}

int TMenuView::IndexOf(const TMenuItem* item) const {
    if (!Menu || !item || Menu->Items.empty()) return -1;
    // The item must lie in this menu's own vector, as the pointer difference has no meaning
    // otherwise.
    auto i = item - Menu->Items.data();
    return (i >= 0 && i < ItemCount()) ? int(i) : -1;
}

int TMenuView::ItemAt(TPoint local) {
    for (int i = 0; i < ItemCount(); ++i)
        if (!Menu->Items[size_t(i)].IsSeparator() && GetItemRect(i).Contains(local)) return i;
    return -1;
}

int TMenuView::NextItem(int from, int step) const {
    int n = ItemCount();
    // A start outside the list means before the first item or after the last, depending on the
    // direction. Steps wrap round: with 3 items, 2 + 1 gives 0. If nothing is enabled, from comes
    // back unchanged, so NextItem(-1, 1) below 0 means there is nothing to choose.
    int i = (from < 0 || from >= n) ? (step > 0 ? -1 : n) : from;
    for (int k = 0; k < n; ++k) {
        i += step;
        if (i < 0) i = n - 1;
        if (i >= n) i = 0;
        if (ItemEnabled(Menu->Items[size_t(i)])) return i;
    }
    return from;
}

uint16_t TMenuView::GetHelpCtx() {
    // The innermost open box answers first, as it holds the current item the user sees.
    if (OpenBox) return OpenBox->GetHelpCtx();
    if (Running && Current >= 0 && Current < ItemCount() && Menu->Items[size_t(Current)].HelpCtx != hcNoContext)
        return Menu->Items[size_t(Current)].HelpCtx;
    return TView::GetHelpCtx();
}

// ---- Running the menu ----------------------------------------------------

void TMenuView::IssueCommand(uint16_t command) {
    // Zero stands for a menu left without a choice.
    if (command == 0 || !CommandEnabled(command)) return;
    TEvent e;
    e.What = evCommand;
    e.Message.Command = command;
    e.Message.InfoPtr = nullptr;
    PutEvent(e);
}

void TMenuView::ExecuteFrom(bool openCurrent, const TEvent* start) {
    if (!Owner) return;
    // Execute takes no arguments, so the way to start is handed over in members. The event is
    // copied because the caller's own is cleared or goes out of scope.
    openAtStart_ = openCurrent;
    haveStart_ = start != nullptr;
    if (start) startEvent_ = *start;
    uint16_t command = Owner->ExecView(this);
    openAtStart_ = haveStart_ = false;
    // Posted after ExecView has returned, so the command is handled with the menu no longer modal.
    IssueCommand(command);
}

TMenuView::TAction TMenuView::Leave(TEvent& e, bool reopen) {
    // The event belongs to an outer menu or to the application: hand it back.
    PutEvent(e);
    Reopen = reopen;
    return doReturn;
}

uint16_t TMenuView::Execute() {
    int n = ItemCount();
    // The entry used last stays current while it is enabled; otherwise the menu's default is
    // taken, then the first enabled item. Current may end as -1 when there is none.
    if (Current < 0 || Current >= n || !ItemEnabled(Menu->Items[size_t(Current)])) {
        int d = Menu ? Menu->Default : 0;
        Current = (d >= 0 && d < n && ItemEnabled(Menu->Items[size_t(d)])) ? d : NextItem(-1, 1);
    }
    Running = true;
    Reopen = false;
    DrawView();

    // autoSelect: a box was open, so moving along the bar opens the next one.
    bool autoSelect = openAtStart_;
    TAction action = openAtStart_ ? doSelect : doNothing;
    openAtStart_ = false;
    uint16_t result = 0;
    while (action != doReturn) {
        if (action == doNothing) {
            TEvent e;
            // The click that started the menu is handled as the first event, so one press both
            // activates the bar and opens an entry.
            if (haveStart_) {
                e = startEvent_;
                haveStart_ = false;
            } else {
                GetEvent(e);
            }
            int before = Current;
            // A second cmMenu closes the top menu here; putting it back would start the menu
            // again. A box hands it up, as it does every other command.
            if (e.What == evKeyDown)
                action = KeyAction(e, autoSelect, result);
            else if (e.What & evMouse)
                action = MouseAction(e, result);
            else if (e.What == evCommand)
                action = (e.Message.Command == cmMenu && !ParentMenu) ? doReturn : Leave(e, false);
            if (Current != before) DrawView();
            continue;
        }
        // doSelect: open the current submenu or choose the current command.
        action = doNothing;
        if (Current < 0 || Current >= n || !ItemEnabled(Menu->Items[size_t(Current)])) continue;
        TMenuItem& item = Menu->Items[size_t(Current)];
        if (item.IsSubMenu()) {
            bool reopen = false;
            result = RunSubMenu(Current, reopen);
            if (result) action = doReturn;
            // After Right in a box below the bar, the box closes with reopen set; the bar then
            // reads the same key, moves on and opens the next entry.
            autoSelect = reopen;
        } else {
            result = item.Command;
            action = doReturn;
        }
    }
    Running = false;
    DrawView();
    return result;
}

uint16_t TMenuView::RunSubMenu(int index, bool& reopen) {
    TMenuItem& item = Menu->Items[size_t(index)];
    TGroup* host = TProgram::Application ? TProgram::Application : Owner;
    if (!host) return 0;
    // A box drops down below a bar entry, or opens to the right of a box item.
    TRect r = GetItemRect(index);
    // The box's corner is worked out in this view, then converted to the host's coordinates. The
    // host's size goes along as the limit the box should fit in.
    TPoint a = Horizontal ? TPoint(r.A.X, r.B.Y) : TPoint(r.B.X, r.A.Y);
    a = host->MakeLocal(MakeGlobal(a));
    TMenuView* box = TopMenu()->NewSubView(TRect(a.X, a.Y, host->Size.X, host->Size.Y), item.SubMenu.get(), this);
    if (!box) return 0;
    host->Insert(box);
    OpenBox = box;
    uint16_t result = box->Execute();
    // Read before the box is deleted. OpenBox is reset first as well, so GetHelpCtx cannot follow
    // a pointer to a dead box.
    reopen = box->Reopen;
    OpenBox = nullptr;
    host->Delete(box);
    delete box;
    return result;
}

TMenuView::TAction TMenuView::KeyAction(TEvent& e, bool autoSelect, uint16_t& result) {
    uint16_t key = e.KeyDown.KeyCode;
    auto isSub = [&] { return Current >= 0 && Menu->Items[size_t(Current)].IsSubMenu(); };
    switch (key) {
        case kbUp:
        case kbDown:
            if (Horizontal) return key == kbDown ? doSelect : doNothing;
            Current = NextItem(Current, key == kbDown ? 1 : -1);
            return doNothing;
        case kbHome:
        case kbEnd:
            // Starting from -1, a step of 1 finds the first enabled item and a step of -1 the
            // last.
            if (!Horizontal) Current = NextItem(-1, key == kbHome ? 1 : -1);
            return doNothing;
        case kbLeft:
        case kbRight:
            if (Horizontal) {
                Current = NextItem(Current, key == kbRight ? 1 : -1);
                return autoSelect && isSub() ? doSelect : doNothing;
            }
            // In a box directly below the bar, Left and Right belong to the bar. In a deeper box
            // Left closes just that box, and Right opens a submenu.
            if (ParentMenu && ParentMenu->Horizontal) return Leave(e, true);
            if (key == kbLeft) return doReturn;
            return isSub() ? doSelect : doNothing;
        case kbEnter: return doSelect;
        case kbEsc: return doReturn;
        case kbF10: return ParentMenu ? Leave(e, false) : doReturn;
        default: break;
    }
    uint8_t ch = e.KeyDown.CharCode();
    // No character code means an extended key, which may be Alt with a letter; GetAltChar supplies
    // that letter.
    bool alt = ch == 0;
    if (alt) ch = GetAltChar(key);
    if (ch >= 0x20) {
        if (TMenuItem* p = FindItem(ch)) {
            // The letter of a disabled item is swallowed here and does not go on to the bar or the
            // hot keys.
            if (!ItemEnabled(*p)) return doNothing;
            Current = IndexOf(p);
            return doSelect;
        }
        // Alt with a letter of the bar switches to that entry.
        if (alt && ParentMenu && TopMenu()->FindItem(ch)) return Leave(e, true);
    }
    // Hot keys of the whole tree work from any open level; the nonzero result then closes all of
    // them.
    if (TMenuItem* p = TopMenu()->HotKey(key)) {
        result = p->Command;
        return doReturn;
    }
    return doNothing;
}

TMenuView::TAction TMenuView::MouseAction(TEvent& e, uint16_t&) {
    bool down = e.What == evMouseDown;
    bool up = e.What == evMouseUp;
    bool drag = (e.What & (evMouseMove | evMouseAuto)) && e.Mouse.Buttons != 0;
    if (!down && !up && !drag) return doNothing;
    TPoint where = e.Mouse.Where;

    if (MouseInView(where)) {
        int hit = ItemAt(MakeLocal(where));
        if (hit < 0 || !ItemEnabled(Menu->Items[size_t(hit)])) {
            // A press on the bar beside its entries leaves the menu.
            return (Horizontal && down && hit < 0) ? doReturn : doNothing;
        }
        bool changed = hit != Current;
        Current = hit;
        // In a box, pressing or dragging only moves the mark, and the release chooses.
        if (!Horizontal) return up ? doSelect : doNothing;
        bool sub = Menu->Items[size_t(hit)].IsSubMenu();
        // On the bar a submenu opens on a press or when a drag reaches a new entry, so the release
        // that ends the opening click does not open it again.
        if (sub) return (down || changed) ? doSelect : doNothing;
        return up ? doSelect : doNothing;
    }

    for (TMenuView* p = ParentMenu; p; p = p->ParentMenu) {
        // Searches from the nearest menu outwards. The event is put back and each level in between
        // returns it in turn until the menu under the mouse handles it.
        if (!p->MouseInView(where)) continue;
        // Over the entry this box belongs to: stay; anywhere else: the parent takes it.
        if (p == ParentMenu && p->ItemAt(p->MakeLocal(where)) == p->Current) return doNothing;
        return Leave(e, true);
    }
    // A press outside every menu closes them all.
    if (down) return ParentMenu ? Leave(e, false) : doReturn;
    return doNothing;
}

void TMenuView::HandleEvent(TEvent& event) {
    TView::HandleEvent(event);
    if (!Menu) return;
    switch (event.What) {
        case evMouseDown:
            if (ContainsMouse(event)) {
                // Copied before ClearEvent, since Execute still needs the press and its position.
                TEvent start = event;
                ClearEvent(event);
                ExecuteFrom(false, &start);
            }
            break;
        case evKeyDown: {
            uint16_t key = event.KeyDown.KeyCode;
            // Letters of this menu's own entries go before hot keys. If the entry is missing or
            // disabled, the key is looked up as a hot key in the whole tree.
            TMenuItem* p = FindItem(GetAltChar(key));
            if (p && ItemEnabled(*p)) {
                if (p->IsSubMenu()) {
                    Current = IndexOf(p);
                    ClearEvent(event);
                    ExecuteFrom(true, nullptr);
                    break;
                }
            } else {
                p = HotKey(key);
            }
            if (p) {
                // The key becomes the item's command on its way through the views.
                event.What = evCommand;
                event.Message.Command = p->Command;
                event.Message.InfoPtr = nullptr;
            }
            break;
        }
        case evCommand:
            if (event.Message.Command == cmMenu) {
                ClearEvent(event);
                // With no enabled entry the command is consumed, but no modal loop starts.
                if (NextItem(-1, 1) >= 0) ExecuteFrom(false, nullptr);
            }
            break;
        case evBroadcast:
            // Enabled and disabled items differ in colour, so a change in the command set needs a
            // redraw.
            if (event.Message.Command == cmCommandSetChanged) DrawView();
            break;
        default: break;
    }
}
