/*
 * Carries a view's cells through its chain of owners to the screen, and supplies the default
 * geometry, focus, event and command behaviour that derived views override. Writes end in
 * WriteRun, which climbs owner by owner, translating coordinates and marking hidden cells, until
 * it reaches the application. MoveTo, GrowTo and dragging go through Locate, which applies
 * SizeLimits, calls ChangeBounds and repaints the owner. Events come from the owner through
 * GetEvent, and a handler marks one as used with ClearEvent.
 */
#include "platform/tv/TView.h"
#include <algorithm>
#include "platform/input/TKeyboard.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TGroup.h"
#include "platform/tv/TProgram.h"

// Starts with the commands that act on a window off; TWindow::SetState turns them on when a window
// is selected.
TCommandSet TView::CurCommandSet = [] {
    TCommandSet s;
    s.EnableAll();
    for (uint16_t c : {cmZoom, cmClose, cmResize, cmNext, cmPrev}) s.DisableCmd(c);
    return s;
}();
bool TView::CommandSetChanged = false;
bool TView::ShowMarkers = false;

TView::TView(const TRect& bounds) { SetBounds(bounds); }

TView::~TView() {
    // By now the derived parts are gone, so a virtual call that reaches this view from Delete runs
    // TView's own version.
    if (Owner) Owner->Delete(this);
}

// ---- Drawing -------------------------------------------------------------

namespace {

// Marks for one cell of a run: covered cells are not written, shadowed ones keep their character
// but take kShadowAttr.
enum : uint8_t { kShown = 0, kCovered = 1, kShadowed = 2 };

// Writes count cells at (x, y) of v's local coordinates, clipped to v, to its
// owners, and to the views (and their shadows) in front of v in each owner.
void WriteRun(const TView* v, int x, int y, int count, const uint16_t* cells, const uint8_t* shade) {
    if (!(v->State & sfVisible)) return;
    if (y < 0 || y >= v->Size.Y) return;
    if (x < 0) {
        // x is negative, so subtracting it moves the pointer forward: x = -3 with count 10 skips
        // three cells and leaves seven at column 0.
        cells -= x;
        if (shade) shade -= x;
        count += x;
        x = 0;
    }
    if (x + count > v->Size.X) count = v->Size.X - x;
    if (count <= 0) return;

    if (!v->Owner) {
        // Only the application owns the screen; a view outside it is not shown.
        if (v != TProgram::Application) return;
        int gx = x + v->Origin.X, gy = y + v->Origin.Y;
        if (gy < 0 || gy >= TScreen::ScreenHeight) return;
        if (gx < 0) {
            cells -= gx;
            if (shade) shade -= gx;
            count += gx;
            gx = 0;
        }
        if (gx + count > TScreen::ScreenWidth) count = TScreen::ScreenWidth - gx;
        uint16_t* dst = &TScreen::At(gx, gy);
        for (int i = 0; i < count; ++i) {
            uint16_t c = cells[i];
            // Keeps the character byte and replaces the attribute: 0x1F41 becomes 0x0841.
            if (shade && shade[i] == kShadowed) c = uint16_t((c & 0x00FF) | kShadowAttr << 8);
            if (!shade || shade[i] != kCovered) dst[i] = c;
        }
        return;
    }

    const TGroup* owner = v->Owner;
    int ox = x + v->Origin.X, oy = y + v->Origin.Y;
    // Mark the cells that views in front of v cover or shadow.
    uint8_t mask[TDrawBuffer::kMaxWidth];
    // The mask has a fixed size, so a longer run is cut here to stay inside it.
    count = std::min(count, TDrawBuffer::kMaxWidth);
    bool any = false;
    if (shade) {
        // Marks made at inner levels are kept: a cell covered inside one owner stays covered in
        // the next.
        std::copy_n(shade, count, mask);
        any = true;
    } else
        std::fill_n(mask, count, kShown);
    // Views runs from back to front, so the views after v are the ones that can hide it.
    auto it = std::find(owner->Views.begin(), owner->Views.end(), v);
    if (it != owner->Views.end()) {
        for (++it; it != owner->Views.end(); ++it) {
            const TView* f = *it;
            if (!(f->State & sfVisible)) continue;
            auto mark = [&](int top, int bottom, int left, int right, uint8_t what) {
                if (oy < top || oy >= bottom) return;
                // The overlap in the owner's columns: a run at ox = 10 of 20 cells and a view over
                // columns 25 to 39 give a = 25 and b = 30, marking mask[15] to mask[19].
                int a = std::max(left, ox), b = std::min(right, ox + count);
                for (int i = a; i < b; ++i) {
                    uint8_t& m = mask[i - ox];
                    if (what == kCovered)
                        m = kCovered;
                    else if (m == kShown)
                        m = kShadowed;
                }
                if (a < b) any = true;
            };
            mark(f->Origin.Y, f->Origin.Y + f->Size.Y, f->Origin.X, f->Origin.X + f->Size.X, kCovered);
            // A view at (5, 3) of size 10 by 4 shades columns 15 and 16 on rows 4 to 7, and
            // columns 7 to 16 on row 7.
            if (f->State & sfShadow) {
                // The shadow: two columns at the right (one row down) and one row below (two columns in).
                mark(f->Origin.Y + 1, f->Origin.Y + f->Size.Y + 1, f->Origin.X + f->Size.X, f->Origin.X + f->Size.X + 2,
                     kShadowed);
                mark(f->Origin.Y + f->Size.Y, f->Origin.Y + f->Size.Y + 1, f->Origin.X + 2, f->Origin.X + f->Size.X + 2,
                     kShadowed);
            }
        }
    }
    // The mask lives in this frame, which outlasts the call. Null tells the next level that the
    // whole run shows so far.
    WriteRun(owner, ox, oy, count, cells, any ? mask : nullptr);
}

}  // namespace

void TView::Draw() {
    TDrawBuffer b;
    b.MoveChar(0, ' ', uint8_t(GetColor(1)), Size.X);
    WriteLine(0, 0, Size.X, Size.Y, b);
}

void TView::DrawView() {
    if (Exposed()) Draw();
}

// True when the chain of owners ends at the application and no link is hidden or empty. Siblings
// in front are not looked at; WriteRun deals with them.
bool TView::Exposed() const {
    const TView* v = this;
    while (v) {
        if (!(v->State & sfVisible) || v->Size.X <= 0 || v->Size.Y <= 0) return false;
        if (!v->Owner) return v == TProgram::Application;
        v = v->Owner;
    }
    return false;
}

// An empty palette means no translation at this level: MapColor passes the index on to the owner.
TPalette TView::GetPalette() const { return {}; }

// Indexes count from 1, and the palettes up the chain translate in turn: if a view's second entry
// is 5 and its owner's fifth is 0x1F, index 2 becomes 5, then 0x1F. Zero, or an index past a
// palette's end, gives kErrorAttr.
uint8_t TView::MapColor(uint8_t index) const {
    if (index == 0) return kErrorAttr;
    for (const TView* v = this; v; v = v->Owner) {
        TPalette p = v->GetPalette();
        if (p.empty()) continue;
        if (index > p.size()) return kErrorAttr;
        index = uint8_t(p[index - 1]);
        if (index == 0) return kErrorAttr;
    }
    return index;
}

// Maps two indexes at once: 0x0201 puts index 1 in the low byte and index 2 in the high byte. A
// zero high byte stays zero.
TAttrPair TView::GetColor(uint16_t color) const {
    TAttrPair result = MapColor(uint8_t(color & 0xFF));
    if (color >> 8) result |= uint16_t(MapColor(uint8_t(color >> 8)) << 8);
    return result;
}

void TView::WriteBuf(int x, int y, int w, int h, const uint16_t* cells) {
    for (int row = 0; row < h; ++row) WriteRun(this, x, y + row, w, cells + size_t(row) * w, nullptr);
}

void TView::WriteLine(int x, int y, int w, int h, const uint16_t* cells) {
    for (int row = 0; row < h; ++row) WriteRun(this, x, y + row, w, cells, nullptr);
}

void TView::WriteChar(int x, int y, uint8_t c, uint8_t color, int count) {
    if (count <= 0) return;
    TDrawBuffer b;
    b.MoveChar(0, c, uint8_t(MapColor(color)), count);
    WriteLine(x, y, count, 1, b);
}

void TView::WriteStr(int x, int y, std::string_view str, uint8_t color) {
    if (str.empty()) return;
    TDrawBuffer b;
    b.MoveStr(0, str, MapColor(color));
    WriteLine(x, y, int(str.size()), 1, b);
}

// ---- Geometry ------------------------------------------------------------

TRect TView::GetBounds() const { return TRect(Origin, Origin + Size); }
TRect TView::GetExtent() const { return TRect(0, 0, Size.X, Size.Y); }

TRect TView::GetClipRect() const {
    TRect clip = GetBounds();
    if (Owner) clip.Intersect(Owner->GetExtent());
    clip.Move(-Origin.X, -Origin.Y);
    return clip;
}

void TView::SetBounds(const TRect& bounds) {
    Origin = bounds.A;
    Size = bounds.B - bounds.A;
}

void TView::ChangeBounds(const TRect& bounds) {
    SetBounds(bounds);
    DrawView();
}

// delta is how much the owner grew, and the owner must already have its new size, since s is read
// from it and s - d is taken as the old one.
void TView::CalcBounds(TRect& bounds, TPoint delta) {
    bounds = GetBounds();
    int s = Owner ? Owner->Size.X : 0, d = delta.X;
    auto grow = [&](int& i) {
        if (GrowMode & gfGrowRel) {
            // Scales by new size over old, with half the old size added for rounding: s = 100, d =
            // 20 takes 40 to (4000 + 40) / 80 = 50. An old size of zero leaves the edge as it is.
            if (s != d) i = (i * s + ((s - d) >> 1)) / (s - d);
        } else
            i += d;
    };
    if (GrowMode & gfGrowLoX) grow(bounds.A.X);
    if (GrowMode & gfGrowHiX) grow(bounds.B.X);
    s = Owner ? Owner->Size.Y : 0;
    d = delta.Y;
    if (GrowMode & gfGrowLoY) grow(bounds.A.Y);
    if (GrowMode & gfGrowHiY) grow(bounds.B.Y);
    TPoint minLim, maxLim;
    SizeLimits(minLim, maxLim);
    bounds.B.X = bounds.A.X + std::clamp(bounds.B.X - bounds.A.X, minLim.X, maxLim.X);
    bounds.B.Y = bounds.A.Y + std::clamp(bounds.B.Y - bounds.A.Y, minLim.Y, maxLim.Y);
}

void TView::SizeLimits(TPoint& min, TPoint& max) {
    min = TPoint(0, 0);
    if (Owner)
        max = Owner->Size;
    else
        max = TPoint(INT16_MAX, INT16_MAX);
}

// The size is clamped by moving the far corner, and the result is written back to the caller's
// rectangle.
void TView::Locate(TRect& bounds) {
    TPoint minLim, maxLim;
    SizeLimits(minLim, maxLim);
    bounds.B.X = bounds.A.X + std::clamp(bounds.B.X - bounds.A.X, minLim.X, maxLim.X);
    bounds.B.Y = bounds.A.Y + std::clamp(bounds.B.Y - bounds.A.Y, minLim.Y, maxLim.Y);
    TRect r = GetBounds();
    if (!(bounds == r)) {
        ChangeBounds(bounds);
        // ChangeBounds draws the view in its new place; the owner's redraw repaints what it left.
        if (Owner && (State & sfVisible)) Owner->DrawView();
    }
}

void TView::MoveTo(int x, int y) {
    TRect r(x, y, x + Size.X, y + Size.Y);
    Locate(r);
}

void TView::GrowTo(int x, int y) {
    TRect r(Origin.X, Origin.Y, Origin.X + x, Origin.Y + y);
    Locate(r);
}

TPoint TView::MakeGlobal(TPoint source) const {
    for (const TView* v = this; v; v = v->Owner) source += v->Origin;
    return source;
}

TPoint TView::MakeLocal(TPoint source) const {
    for (const TView* v = this; v; v = v->Owner) source -= v->Origin;
    return source;
}

bool TView::MouseInView(TPoint mouse) const { return GetExtent().Contains(MakeLocal(mouse)); }

bool TView::ContainsMouse(const TEvent& event) const { return (State & sfVisible) && MouseInView(event.Mouse.Where); }

void TView::MoveGrow(TPoint p, TPoint s, const TRect& limits, TPoint minSize, TPoint maxSize, uint8_t mode) {
    s.X = std::clamp(s.X, minSize.X, maxSize.X);
    s.Y = std::clamp(s.Y, minSize.Y, maxSize.Y);
    // Keeps one column and one row inside the limits: for limits 0 to 80 and a width of 20, p.X
    // stays from -19 to 79, or from 0 to 60 with both dmLimit flags for X. The high limits come
    // last, so they win over the low ones.
    p.X = std::min(std::max(p.X, limits.A.X - s.X + 1), limits.B.X - 1);
    p.Y = std::min(std::max(p.Y, limits.A.Y - s.Y + 1), limits.B.Y - 1);
    if (mode & dmLimitLoX) p.X = std::max(p.X, limits.A.X);
    if (mode & dmLimitLoY) p.Y = std::max(p.Y, limits.A.Y);
    if (mode & dmLimitHiX) p.X = std::min(p.X, limits.B.X - s.X);
    if (mode & dmLimitHiY) p.Y = std::min(p.Y, limits.B.Y - s.Y);
    TRect r(p.X, p.Y, p.X + s.X, p.Y + s.Y);
    Locate(r);
}

void TView::DragView(TEvent& event, uint8_t mode, TRect limits, TPoint minSize, TPoint maxSize) {
    SetState(sfDragging, true);
    if (event.What == evMouseDown) {
        if (mode & dmDragMove) {
            // Keeps the grabbed spot under the pointer: grabbed at (12, 5) with the origin at (10,
            // 5), p is (-2, 0), and the pointer at (20, 8) puts the origin at (18, 8).
            TPoint p = Origin - event.Mouse.Where;
            do {
                event.Mouse.Where += p;
                MoveGrow(event.Mouse.Where, Size, limits, minSize, maxSize, mode);
                event.Mouse.Where -= p;
            } while (MouseEvent(event, evMouseMove));
        } else if (mode & dmDragGrow) {
            TPoint p = Size - event.Mouse.Where;
            do {
                event.Mouse.Where += p;
                MoveGrow(Origin, event.Mouse.Where, limits, minSize, maxSize, mode);
                event.Mouse.Where -= p;
            } while (MouseEvent(event, evMouseMove));
        }
    } else {
        // Keyboard moving: arrows move, Shift-arrows grow, Enter accepts, Esc restores.
        TRect saved = GetBounds();
        for (;;) {
            // Read afresh on each round, because MoveGrow may have clamped the last step.
            TPoint p = Origin, s = Size;
            GetEvent(event);
            if (event.What != evKeyDown) {
                if (event.What == evMouseDown) break;
                continue;
            }
            bool grow = (event.KeyDown.ShiftState & kbShift) != 0 && (mode & dmDragGrow);
            TPoint& t = grow ? s : p;
            switch (event.KeyDown.KeyCode) {
                case 0x4B00: t.X -= 1; break;
                case 0x4D00: t.X += 1; break;
                case 0x4800: t.Y -= 1; break;
                case 0x5000: t.Y += 1; break;
                case 0x1C0D: SetState(sfDragging, false); return;
                case 0x011B:
                    Locate(saved);
                    SetState(sfDragging, false);
                    return;
                default: continue;
            }
            MoveGrow(p, s, limits, minSize, maxSize, mode);
        }
    }
    SetState(sfDragging, false);
}

// ---- State and focus -----------------------------------------------------

void TView::SetState(uint16_t aState, bool enable) {
    if (enable)
        State |= aState;
    else
        State &= uint16_t(~aState);
    if (!Owner) return;
    // Compares the whole argument, so these reactions need one flag per call; a combination
    // changes the bits and nothing else here.
    switch (aState) {
        case sfVisible:
            // A view that disappears, or casts a shadow, changes what lies behind it.
            if (enable && !(State & sfShadow))
                DrawView();
            else
                Owner->DrawView();
            // A selectable view that appears or goes may change which view should be current.
            if (Options & ofSelectable) Owner->ResetCurrent();
            break;
        case sfShadow: Owner->DrawView(); break;
        case sfFocused: Message(Owner, evBroadcast, enable ? cmReceivedFocus : cmReleasedFocus, this); break;
        default: break;
    }
}

void TView::Show() {
    if (!(State & sfVisible)) SetState(sfVisible, true);
}

void TView::Hide() {
    if (State & sfVisible) SetState(sfVisible, false);
}

void TView::Select() {
    if (!(Options & ofSelectable)) return;
    if (Options & ofTopSelect)
        MakeFirst();
    else if (Owner)
        Owner->SetCurrent(this, TGroup::normalSelect);
}

// Asks the owner first, then the sibling that is current, which may refuse through Valid when it
// has ofValidate. A view already selected, or modal, reports success at once.
bool TView::Focus() {
    bool result = true;
    if (!(State & (sfSelected | sfModal))) {
        if (Owner) {
            result = Owner->Focus();
            if (result) {
                if (!Owner->Current || !(Owner->Current->Options & ofValidate) ||
                    Owner->Current->Valid(cmReleasedFocus))
                    Select();
                else
                    return false;
            }
        }
    }
    return result;
}

void TView::MakeFirst() { PutInFrontOf(nullptr); }

// A request across owners is ignored, since the order is kept per owner.
void TView::PutInFrontOf(TView* target) {
    if (!Owner || target == this) return;
    if (target && target->Owner != Owner) return;
    Owner->MoveBehind(this, target);
    if (Options & ofSelectable) Owner->ResetCurrent();
}

TView* TView::TopView() {
    TView* p = this;
    while (p && !(p->State & sfModal)) p = p->Owner;
    return p;
}

TView* TView::NextView() const {
    if (!Owner) return nullptr;
    auto& v = Owner->Views;
    auto it = std::find(v.begin(), v.end(), this);
    return (it == v.end() || it == v.begin()) ? nullptr : *(it - 1);
}

TView* TView::PrevView() const {
    if (!Owner) return nullptr;
    auto& v = Owner->Views;
    auto it = std::find(v.begin(), v.end(), this);
    return (it == v.end() || it + 1 == v.end()) ? nullptr : *(it + 1);
}

// ---- Cursor --------------------------------------------------------------

void TView::SetCursor(int x, int y) { Cursor = TPoint(x, y); }
void TView::ShowCursor() { SetState(sfCursorVis, true); }
void TView::HideCursor() { SetState(sfCursorVis, false); }
void TView::NormalCursor() { SetState(sfCursorIns, false); }
void TView::BlockCursor() { SetState(sfCursorIns, true); }

// ---- Events --------------------------------------------------------------

void TView::HandleEvent(TEvent& event) {
    if (event.What == evMouseDown) {
        if (!(State & (sfSelected | sfDisabled)) && (Options & ofSelectable)) {
            // The click that gives focus is used up unless focus succeeds and ofFirstClick lets it
            // through to act as well.
            if (!Focus() || !(Options & ofFirstClick)) ClearEvent(event);
        }
    }
}

void TView::GetEvent(TEvent& event) {
    if (Owner)
        Owner->GetEvent(event);
    else
        event.What = evNothing;
}

void TView::PutEvent(TEvent& event) {
    if (Owner) Owner->PutEvent(event);
}

// Leaves its signature in InfoPtr, which Message returns to tell who took the event.
void TView::ClearEvent(TEvent& event) {
    event.What = evNothing;
    event.Message.InfoPtr = this;
}

bool TView::EventAvail() {
    TEvent event;
    GetEvent(event);
    if (event.What != evNothing) PutEvent(event);
    return event.What != evNothing;
}

bool TView::MouseEvent(TEvent& event, uint16_t mask) {
    // Follows the mouse until the button is released. Anything else that arrives
    // (a key, a command such as the quit of a vanished terminal) ends the tracking
    // and is kept for the caller's loop.
    for (;;) {
        GetEvent(event);
        // The release is accepted whatever the mask, or a drag could not end.
        if (event.What & (mask | evMouseUp)) return event.What != evMouseUp;
        if (event.What == evNothing) {
            if (TKeyboard::Fd() < 0 && !TKeyboard::HasEvents()) return false;  // nothing more can come
            continue;
        }
        // Mouse events outside the mask fall through and are dropped.
        if (!(event.What & evMouse)) {
            PutEvent(event);
            return false;
        }
    }
}

// TopView may return this very view, so a class that runs modal needs its own EndModal, or the
// call repeats without end.
void TView::EndModal(uint16_t command) {
    if (TView* top = TopView()) top->EndModal(command);
}

uint16_t TView::Execute() { return cmCancel; }
bool TView::Valid(uint16_t) { return true; }
uint16_t TView::GetHelpCtx() { return (State & sfDragging) ? 1 : HelpCtx; }

size_t TView::DataSize() { return 0; }
void TView::GetData(void*) {}
void TView::SetData(const void*) {}

// ---- Commands ------------------------------------------------------------

bool TView::CommandEnabled(uint16_t command) { return CurCommandSet.Has(command); }

void TView::EnableCommand(uint16_t command) {
    if (!CurCommandSet.Has(command)) CommandSetChanged = true;
    CurCommandSet.EnableCmd(command);
}

void TView::DisableCommand(uint16_t command) {
    if (CurCommandSet.Has(command) && command <= 255) CommandSetChanged = true;
    CurCommandSet.DisableCmd(command);
}

void TView::EnableCommands(const TCommandSet& commands) {
    for (uint16_t c = 0; c < 256; ++c)
        if (commands.Has(c)) EnableCommand(c);
}

void TView::DisableCommands(const TCommandSet& commands) {
    for (uint16_t c = 0; c < 256; ++c)
        if (commands.Has(c)) DisableCommand(c);
}

void TView::GetCommands(TCommandSet& commands) { commands = CurCommandSet; }

void TView::SetCommands(const TCommandSet& commands) {
    if (!(CurCommandSet == commands)) CommandSetChanged = true;
    CurCommandSet = commands;
}

// Calls the handler at once, without the event queue. The answer rests on ClearEvent having stored
// the clearing view in InfoPtr.
void* Message(TView* receiver, uint16_t what, uint16_t command, void* infoPtr) {
    if (!receiver) return nullptr;
    TEvent event;
    event.What = what;
    event.Message.Command = command;
    event.Message.InfoPtr = infoPtr;
    receiver->HandleEvent(event);
    return event.What == evNothing ? event.Message.InfoPtr : nullptr;
}
