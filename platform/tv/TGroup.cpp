/*
 * Owns a list of subviews and shares out drawing, events, state and data among them. Views runs
 * back to front: drawing follows it so that front views cover the others, while event delivery
 * searches from its end. Current is the selected subview, and SetCurrent is what changes it,
 * keeping the selected and focused bits in step. Execute loops over events until EndModal sets
 * EndState and Valid agrees; ExecView wraps that loop for one view and restores the group
 * afterwards. Loops that call back into subviews often work on a copy of the list.
 */
#include "platform/tv/TGroup.h"
#include <algorithm>
#include "platform/tv/Commands.h"

TGroup::TGroup(const TRect& bounds) : TView(bounds) {
    Options |= ofSelectable;
    EventMask = 0xFFFF;
}

TGroup::~TGroup() {
    // Subviews are owned: destroy them front to back.
    while (!Views.empty()) {
        TView* p = Views.back();
        // Delete unlinks p, which is what shortens Views and ends the loop.
        Delete(p);
        delete p;
    }
}

bool TGroup::Contains(const TView* p) const { return std::find(Views.begin(), Views.end(), p) != Views.end(); }

void TGroup::Insert(TView* p) { InsertBefore(p, nullptr); }

void TGroup::InsertBefore(TView* p, TView* target) {
    // A null view, one that already has an owner, or a target from another group is ignored
    // without notice.
    if (!p || p->Owner || (target && target->Owner != this)) return;
    if (p->Options & ofCenterX) p->Origin.X = (Size.X - p->Size.X) / 2;
    if (p->Options & ofCenterY) p->Origin.Y = (Size.Y - p->Size.Y) / 2;
    uint16_t saveState = p->State;
    // The visible and active bits are set again through SetState once p is linked, so its
    // overrides run with Owner in place.
    p->State &= uint16_t(~sfVisible);
    p->Owner = this;
    if (target)
        Views.insert(std::find(Views.begin(), Views.end(), target), p);
    else
        Views.push_back(p);
    if (saveState & sfVisible) p->SetState(sfVisible, true);
    if (saveState & sfActive) p->SetState(sfActive, true);
}

void TGroup::Delete(TView* p) {
    auto it = std::find(Views.begin(), Views.end(), p);
    if (it == Views.end()) return;
    uint16_t saveState = p->State;
    if (saveState & sfVisible) {
        // Hidden as Hide would, but the group is redrawn once, after the removal.
        p->State &= uint16_t(~sfVisible);
        // With its visible bit gone, p cannot be picked again as the new current view.
        if (p->Options & ofSelectable) ResetCurrent();
    }
    // Still true when p was not selectable, as for a view run by ExecView.
    if (Current == p) SetCurrent(nullptr, normalSelect);
    // Changing the current view calls virtual SetState, which may alter Views, so the earlier
    // iterator cannot be trusted.
    it = std::find(Views.begin(), Views.end(), p);
    if (it != Views.end()) Views.erase(it);
    p->Owner = nullptr;
    // The visible bit is given back so that a later Insert shows the view again.
    p->State = uint16_t((p->State & ~sfVisible) | (saveState & sfVisible));
    if (saveState & sfVisible) DrawView();
}

void TGroup::MoveBehind(TView* p, TView* target) {
    auto it = std::find(Views.begin(), Views.end(), p);
    if (it == Views.end()) return;
    Views.erase(it);
    if (target)
        Views.insert(std::find(Views.begin(), Views.end(), target), p);
    else
        Views.push_back(p);
    if (p->State & sfVisible) DrawView();
}

void TGroup::ForEach(const std::function<void(TView*)>& action) {
    // An action may remove views, so it walks a copy and skips those that have left the group.
    // Contains compares pointers only and never touches a deleted view.
    std::vector<TView*> copy(Views.rbegin(), Views.rend());
    for (TView* v : copy)
        if (Contains(v)) action(v);
}

TView* TGroup::FirstThat(const std::function<bool(TView*)>& test) {
    for (auto it = Views.rbegin(); it != Views.rend(); ++it)
        if (test(*it)) return *it;
    return nullptr;
}

void TGroup::Draw() { DrawSubViews(); }

void TGroup::DrawSubViews() {
    for (size_t i = 0; i < Views.size(); ++i) Views[i]->DrawView();
}

void TGroup::Redraw() { DrawView(); }

void TGroup::HandleEvent(TEvent& event) {
    // An empty event reaches nobody; a caller that polls the keyboard may pass one.
    if (event.What == evNothing) return;
    TView::HandleEvent(event);
    auto doHandle = [&](TView* p) {
        if (!p || event.What == evNothing) return;
        // Broadcasts still reach disabled views.
        if ((p->State & sfDisabled) && (event.What & (evMouse | evKeyboard | evCommand))) return;
        if (!(event.What & p->EventMask)) return;
        p->HandleEvent(event);
    };
    if (event.What & (evKeyboard | evCommand)) {
        Phase = phPreProcess;
        // A view with both options that is also current can see one event three times; clearing it
        // stops the round. Phase tells subviews which pass is running, as TCluster checks for bare
        // letters.
        ForEach([&](TView* p) {
            if (p->Options & ofPreProcess) doHandle(p);
        });
        Phase = phFocused;
        doHandle(Current);
        Phase = phPostProcess;
        ForEach([&](TView* p) {
            if (p->Options & ofPostProcess) doHandle(p);
        });
        Phase = phFocused;
    } else {
        Phase = phFocused;
        if (event.What & evMouse) {
            // Only the frontmost view under the mouse is asked; if it ignores the event, those
            // behind it get nothing.
            doHandle(FirstThat([&](TView* p) { return p->ContainsMouse(event); }));
        } else {
            ForEach(doHandle);
        }
    }
}

uint16_t TGroup::Execute() {
    do {
        EndState = 0;
        do {
            TEvent e;
            GetEvent(e);
            HandleEvent(e);
            if (e.What != evNothing) EventError(e);
        } while (EndState == 0);
    } while (!Valid(EndState));
    return EndState;
}

uint16_t TGroup::ExecView(TView* p) {
    if (!p) return cmCancel;
    uint16_t saveOptions = p->Options;
    TGroup* saveOwner = p->Owner;
    TView* saveCurrent = Current;
    TCommandSet saveCommands;
    GetCommands(saveCommands);
    // Not selectable while modal, so FindNext and ResetCurrent pass it over. The saved options
    // come back at the end.
    p->Options &= uint16_t(~ofSelectable);
    p->SetState(sfModal, true);
    // enterSelect leaves the old current view marked as selected, and leaveSelect below relies on
    // that: it gives back the focus without selecting again.
    SetCurrent(p, enterSelect);
    if (!saveOwner) Insert(p);
    uint16_t result = p->Execute();
    if (!saveOwner) Delete(p);
    SetCurrent(saveCurrent, leaveSelect);
    p->SetState(sfModal, false);
    p->Options = saveOptions;
    SetCommands(saveCommands);
    return result;
}

void TGroup::EndModal(uint16_t command) {
    if (State & sfModal)
        EndState = command;
    else
        TView::EndModal(command);
}

void TGroup::EventError(TEvent& event) {
    if (Owner) Owner->EventError(event);
}

bool TGroup::Valid(uint16_t command) {
    // Leaving the focus concerns the current view alone, and only if it asks to validate; other
    // commands need the consent of every subview.
    if (command == cmReleasedFocus) {
        if (Current && (Current->Options & ofValidate)) return Current->Valid(command);
        return true;
    }
    for (auto it = Views.rbegin(); it != Views.rend(); ++it)
        if (!(*it)->Valid(command)) return false;
    return true;
}

void TGroup::SetState(uint16_t aState, bool enable) {
    TView::SetState(aState, enable);
    // One branch runs per call, so bits from different branches should be passed in separate
    // calls. Focus goes to the current view only, exposure to visible ones.
    if (aState & (sfActive | sfDragging)) {
        for (TView* v : std::vector<TView*>(Views)) v->SetState(aState, enable);
    } else if (aState & sfFocused) {
        if (Current) Current->SetState(sfFocused, enable);
    } else if (aState & sfExposed) {
        for (TView* v : std::vector<TView*>(Views))
            if (v->State & sfVisible) v->SetState(sfExposed, enable);
    }
}

void TGroup::ChangeBounds(const TRect& bounds) {
    // The change in size, not in position: growing from 80 by 25 to 100 by 30 gives 20 and 5. A
    // pure move leaves the subviews' bounds alone, as they are relative to the group.
    TPoint d = (bounds.B - bounds.A) - Size;
    if (d.X == 0 && d.Y == 0) {
        SetBounds(bounds);
        DrawView();
        return;
    }
    SetBounds(bounds);
    for (TView* v : std::vector<TView*>(Views)) {
        TRect r;
        v->CalcBounds(r, d);
        v->ChangeBounds(r);
    }
    DrawView();
}

uint16_t TGroup::GetHelpCtx() {
    uint16_t h = Current ? Current->GetHelpCtx() : uint16_t(hcNoContext);
    return h == hcNoContext ? TView::GetHelpCtx() : h;
}

void TGroup::FocusView(TView* p, bool enable) {
    // While the group lacks the focus, its current view is only selected; SetState passes the
    // focus on when it arrives.
    if ((State & sfFocused) && p) p->SetState(sfFocused, enable);
}

void TGroup::SelectView(TView* p, bool enable) {
    if (p) p->SetState(sfSelected, enable);
}

void TGroup::SetCurrent(TView* p, TSelectMode mode) {
    if (Current == p) return;
    // The old view loses the focus before the new one gains it. Current changes last, so SetState
    // overrides called here still see the old value.
    FocusView(Current, false);
    if (mode != enterSelect && Current) Current->SetState(sfSelected, false);
    if (mode != leaveSelect && p) p->SetState(sfSelected, true);
    FocusView(p, true);
    Current = p;
}

TView* TGroup::FindNext(bool forwards) const {
    if (Views.empty()) return nullptr;
    // The Tab order runs toward the front and wraps around from the front to the back.
    int n = int(Views.size());
    int start = -1;
    if (Current) {
        auto it = std::find(Views.begin(), Views.end(), Current);
        if (it != Views.end()) start = int(it - Views.begin());
    }
    // Without a current view the search begins at the back going forwards and at the front going
    // backwards.
    if (start < 0) start = forwards ? n - 1 : 0;
    int i = start;
    for (int k = 0; k < n; ++k) {
        i = forwards ? (i + 1) % n : (i - 1 + n) % n;
        TView* p = Views[size_t(i)];
        if ((p->State & (sfVisible | sfDisabled)) == sfVisible && (p->Options & ofSelectable)) return p;
        // The current view is tested last, so it is returned when it is the only candidate.
        if (p == Current) break;
    }
    return nullptr;
}

void TGroup::SelectNext(bool forwards) {
    if (TView* p = FindNext(forwards)) p->Select();
}

bool TGroup::FocusNext(bool forwards) {
    TView* p = FindNext(forwards);
    // Having nowhere to go counts as success.
    return p ? p->Focus() : true;
}

void TGroup::ResetCurrent() {
    SetCurrent(FirstThat([](TView* p) {
                   return (p->State & (sfVisible | sfDisabled)) == sfVisible && (p->Options & ofSelectable);
               }),
               normalSelect);
}

size_t TGroup::DataSize() {
    size_t n = 0;
    for (TView* v : Views) n += v->DataSize();
    return n;
}

// The record is the subviews' data end to end, back to front, so changing the z-order changes its
// layout. A cluster of 4 bytes followed by an input line of 11 puts the line at offset 4.
void TGroup::GetData(void* rec) {
    size_t off = 0;
    for (TView* v : Views) {
        v->GetData(static_cast<char*>(rec) + off);
        off += v->DataSize();
    }
}

void TGroup::SetData(const void* rec) {
    size_t off = 0;
    for (TView* v : Views) {
        v->SetData(static_cast<const char*>(rec) + off);
        off += v->DataSize();
    }
}
