/*
 * Edits one line of text held in a buffer that starts with its own length, the same bytes GetData
 * and SetData exchange. CurPos, SelStart, SelEnd, Anchor and FirstPos are character offsets into
 * it, and FirstPos is the first one shown. Anchor is the fixed end of a selection and CurPos the
 * moving one. Input is handled in a set order: Clamp makes the offsets valid, the key or mouse
 * code changes them, and Draw shows the result.
 */
#include "platform/tv/TInputLine.h"
#include <algorithm>
#include <cstring>
#include "platform/base/KeyCodes.h"

namespace {
constexpr uint8_t kLeftArrow = 0x11, kRightArrow = 0x10;
constexpr uint8_t kCtrlY = 0x19;
}  // namespace

// One length byte is enough up to 255 characters, two are used above that. A maxLen of 20 gives a
// buffer of 21 bytes.
TInputLine::TInputLine(const TRect& bounds, int maxLen)
    : TView(bounds),
      MaxLen(std::clamp(maxLen, 0, kMaxCapacity)),
      prefix_(MaxLen > 255 ? 2 : 1),
      data_(size_t(prefix_ + MaxLen)) {
    State |= sfCursorVis;
    Options |= ofSelectable | ofFirstClick;
}

TPalette TInputLine::GetPalette() const { return palettes::InputLine; }

int TInputLine::Length() const {
    // The low byte comes first: 0x2C, 0x01 means 300. The limit guards against a loaded record
    // that claims more than MaxLen.
    int n = prefix_ == 1 ? data_[0] : data_[0] | data_[1] << 8;
    return std::min(n, MaxLen);
}

void TInputLine::SetLength(int n) {
    data_[0] = uint8_t(n);
    if (prefix_ == 2) data_[1] = uint8_t(n >> 8);
}

// The result points into the buffer, so later edits show through it.
std::string_view TInputLine::Text() const {
    return std::string_view(reinterpret_cast<const char*>(Chars()), size_t(Length()));
}

void TInputLine::SetText(std::string_view text) {
    // Longer text is cut to MaxLen. It must not overlap the buffer, because memcpy does not allow
    // that.
    int n = int(std::min(text.size(), size_t(MaxLen)));
    std::memcpy(Chars(), text.data(), size_t(n));
    SetLength(n);
    SelectAll((State & sfSelected) != 0);
}

size_t TInputLine::DataSize() { return data_.size(); }

// The whole buffer is copied, including bytes past the current length.
void TInputLine::GetData(void* rec) { std::memcpy(rec, data_.data(), DataSize()); }

void TInputLine::SetData(const void* rec) {
    std::memcpy(data_.data(), rec, DataSize());
    SelectAll((State & sfSelected) != 0);
}

void TInputLine::SelectAll(bool enable) {
    SelStart = 0;
    CurPos = SelEnd = enable ? Length() : 0;
    // Scrolls so that the end of a long selected text is visible: length 30 with a width of 10
    // starts at 20.
    FirstPos = std::max(0, CurPos - Width());
    Anchor = 0;
    DrawView();
}

void TInputLine::SetState(uint16_t aState, bool enable) {
    TView::SetState(aState, enable);
    // The whole text is selected whenever the line gets the focus, in an active window.
    if (aState == sfSelected || (aState == sfActive && (State & sfSelected)))
        SelectAll(enable);
    else if (aState & (sfFocused | sfCursorIns))
        DrawView();
}

void TInputLine::Clamp() {
    // The buffer may have been written in place: keep every position inside the text.
    int len = Length();
    // The order matters: SelEnd is limited by the corrected SelStart, and FirstPos by the
    // corrected CurPos.
    CurPos = std::clamp(CurPos, 0, len);
    SelStart = std::clamp(SelStart, 0, len);
    SelEnd = std::clamp(SelEnd, SelStart, len);
    Anchor = std::clamp(Anchor, 0, len);
    FirstPos = std::clamp(FirstPos, 0, CurPos);
}

void TInputLine::ScrollToCursor() {
    if (FirstPos > CurPos) FirstPos = CurPos;
    // With width 10, cursor 15 and FirstPos 2, the view moves to 5.
    FirstPos = std::max(FirstPos, CurPos - Width());
}

void TInputLine::Draw() {
    Clamp();
    bool focused = (State & sfFocused) != 0;
    uint8_t color = uint8_t(GetColor(focused ? 2 : 1));
    int width = Width(), len = Length();
    TDrawBuffer b;
    b.MoveChar(0, ' ', color, Size.X);
    int shown = std::clamp(len - FirstPos, 0, width);
    // Text starts at column 1, as column 0 and the last column are kept for the arrows.
    b.MoveBuf(1, Chars() + FirstPos, color, shown);
    if (focused && SelStart < SelEnd) {
        // With FirstPos 5, width 10 and a selection from 3 to 9, l is 0 and r is 4, which colours
        // columns 1 to 4.
        int l = std::max(SelStart - FirstPos, 0), r = std::min(SelEnd - FirstPos, width);
        uint8_t sel = uint8_t(GetColor(3));
        for (int i = l; i < r; ++i) b.PutAttribute(1 + i, sel);
    }
    uint8_t arrows = uint8_t(GetColor(4));
    if (FirstPos > 0) b.MoveChar(0, kLeftArrow, arrows, 1);
    if (len - FirstPos > width && Size.X > 1) b.MoveChar(Size.X - 1, kRightArrow, arrows, 1);
    WriteLine(0, 0, Size.X, Size.Y, b);
    SetCursor(CurPos - FirstPos + 1, 0);
}

void TInputLine::DeleteRange(int from, int to) {
    // Shifts the tail left; the bytes freed at the end keep what they held.
    int len = Length();
    if (from >= to) return;
    // Needs from at least 0 and to at most the length. Removing 1 to 3 from "abcdef" moves three
    // bytes and leaves "adef".
    std::memmove(Chars() + from, Chars() + to, size_t(len - to));
    SetLength(len - (to - from));
}

bool TInputLine::DeleteSelection() {
    if (SelStart >= SelEnd) return false;
    DeleteRange(SelStart, SelEnd);
    CurPos = SelStart;
    SelEnd = SelStart;
    return true;
}

bool TInputLine::InsertChar(uint8_t c) {
    int len = Length();
    bool replaced = DeleteSelection();
    // Read again because deleting the selection may have shortened the text.
    len = Length();
    // sfCursorIns means overwriting here. A typed character that replaced a selection is inserted
    // instead, so it does not also eat the one after it.
    if (!replaced && (State & sfCursorIns) && CurPos < len) {
        Chars()[CurPos++] = c;
        return true;
    }
    if (len >= MaxLen) return replaced;
    std::memmove(Chars() + CurPos + 1, Chars() + CurPos, size_t(len - CurPos));
    Chars()[CurPos++] = c;
    SetLength(len + 1);
    return true;
}

bool TInputLine::HandleKey(const TKeyEvent& key) {
    int len = Length();
    bool shift = (key.ShiftState & kbShift) != 0;
    auto move = [&](int pos) {
        if (shift) {
            // The anchor is set only when a selection begins. From 4, Shift+Left twice selects 2
            // to 4, and Shift+Right then shrinks it to 3 to 4.
            if (SelStart == SelEnd) Anchor = CurPos;
            CurPos = pos;
            SelStart = std::min(Anchor, CurPos);
            SelEnd = std::max(Anchor, CurPos);
        } else {
            CurPos = pos;
            SelStart = SelEnd = CurPos;
        }
    };
    switch (key.KeyCode) {
        case kbLeft: move(std::max(CurPos - 1, 0)); return true;
        case kbRight: move(std::min(CurPos + 1, len)); return true;
        case kbHome: move(0); return true;
        case kbEnd: move(len); return true;
        case kbBack:
            // A selection is deleted in place of the single character. The key counts as handled
            // even when there is nothing to delete.
            if (!DeleteSelection() && CurPos > 0) {
                DeleteRange(CurPos - 1, CurPos);
                --CurPos;
            }
            return true;
        case kbDel:
            if (!DeleteSelection() && CurPos < len) DeleteRange(CurPos, CurPos + 1);
            return true;
        case kbIns: SetState(sfCursorIns, !(State & sfCursorIns)); return true;
        default: break;
    }
    uint8_t c = key.CharCode();
    if (c == kCtrlY) {
        SetLength(0);
        CurPos = SelStart = SelEnd = 0;
        return true;
    }
    // Bytes from 0x80 up are accepted as text; other control codes return false and stay available
    // to other views.
    if (c >= 0x20 && c != 0x7F) {
        InsertChar(c);
        SelStart = SelEnd = CurPos;
        return true;
    }
    return false;
}

int TInputLine::MousePos(const TEvent& event) const {
    TPoint p = MakeLocal(event.Mouse.Where);
    // One is taken off for the arrow column: column 3 with FirstPos 5 is offset 7.
    return std::clamp(p.X - 1 + FirstPos, 0, Length());
}

void TInputLine::HandleMouse(TEvent& event) {
    TPoint p = MakeLocal(event.Mouse.Where);
    int len = Length();
    if (p.X == 0 && FirstPos > 0) {
        // The left arrow scrolls while the button is held.
        do {
            if (FirstPos > 0) --FirstPos;
            // Keeps the cursor within the part shown while the text scrolls under it.
            CurPos = std::min(CurPos, FirstPos + Width());
            DrawView();
        } while (MouseEvent(event, evMouseAuto));
    } else if (p.X == Size.X - 1 && len - FirstPos > Width()) {
        do {
            if (len - FirstPos > Width()) ++FirstPos;
            // Without this, Clamp in Draw would pull FirstPos back to the cursor and the scrolling
            // would stall.
            CurPos = std::max(CurPos, FirstPos);
            DrawView();
        } while (MouseEvent(event, evMouseAuto));
    } else if (event.Mouse.Double) {
        SelectAll(true);
    } else {
        // Press places the cursor; dragging selects from there.
        Anchor = CurPos = MousePos(event);
        SelStart = SelEnd = CurPos;
        DrawView();
        // Auto events arrive while the mouse rests, so holding it past an edge keeps scrolling.
        while (MouseEvent(event, evMouseMove | evMouseAuto)) {
            TPoint q = MakeLocal(event.Mouse.Where);
            if (q.X < 1 && FirstPos > 0)
                --FirstPos;
            else if (q.X >= Size.X - 1 && Length() - FirstPos > Width())
                ++FirstPos;
            // Taken after the scroll step, so the selection grows with the newly shown text.
            CurPos = MousePos(event);
            SelStart = std::min(Anchor, CurPos);
            SelEnd = std::max(Anchor, CurPos);
            DrawView();
        }
    }
    SelStart = std::min(SelStart, SelEnd);
}

void TInputLine::HandleEvent(TEvent& event) {
    TView::HandleEvent(event);
    if (State & sfDisabled) return;
    if (event.What == evMouseDown) {
        Clamp();
        HandleMouse(event);
        ClearEvent(event);
    } else if (event.What == evKeyDown) {
        Clamp();
        if (!HandleKey(event.KeyDown)) return;
        // Draw does not follow a cursor that has left on the right, so this must come before it.
        ScrollToCursor();
        DrawView();
        ClearEvent(event);
    }
}
