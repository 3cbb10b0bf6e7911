/*
 * Sizes a framed box to its menu and draws one item or separator a row. The constructor fixes the
 * rectangle through BoxRect before the base class sees it; Draw and GetItemRect then share the
 * rule that item i sits on row i + 1, below the top frame.
 */
#include "platform/tv/TMenuBox.h"
#include <algorithm>

namespace {
// Single-line frame, code page 866.
enum : uint8_t {
    kTopLeft = 0xDA,
    kTopRight = 0xBF,
    kBottomLeft = 0xC0,
    kBottomRight = 0xD9,
    kHorizontal = 0xC4,
    kVertical = 0xB3,
    kTeeLeft = 0xC3,
    kTeeRight = 0xB4,
};

// Row layout: frame, blank, text ... key text, blank, frame.
TRect BoxRect(const TRect& bounds, const TMenu* menu) {
    int content = 0, rows = 0;
    if (menu) {
        for (const TMenuItem& item : menu->Items) {
            int w = CStrLen(item.Name);
            // Two blanks at least part the name from its key text.
            if (!item.Param.empty()) w += 2 + int(item.Param.size());
            content = std::max(content, w);
        }
        rows = int(menu->Items.size());
    }
    int w = content + 4, h = rows + 2;
    TRect r(bounds.A.X, bounds.A.Y, bounds.A.X + w, bounds.A.Y + h);
    // Moves left by the overhang but never past column 0: an overhang of 5 at column 3 moves it by
    // 3. The next line does the same for rows.
    if (r.B.X > bounds.B.X) r.Move(-std::min(r.B.X - bounds.B.X, r.A.X), 0);
    if (r.B.Y > bounds.B.Y) r.Move(0, -std::min(r.B.Y - bounds.B.Y, r.A.Y));
    return r;
}
}  // namespace

TMenuBox::TMenuBox(const TRect& bounds, TMenu* menu, TMenuView* parent)
    : TMenuView(BoxRect(bounds, menu), menu, parent) {
    State |= sfShadow;
}

void TMenuBox::Draw() {
    TAttrPair normal = GetColor(0x0301), disabled = GetColor(0x0202);
    TAttrPair selected = GetColor(0x0604), selectedDisabled = GetColor(0x0505);
    uint8_t frame = uint8_t(normal);
    TDrawBuffer b;
    auto rule = [&](int y, uint8_t left, uint8_t right) {
        b.MoveChar(0, left, frame, 1);
        b.MoveChar(1, kHorizontal, frame, Size.X - 2);
        b.MoveChar(Size.X - 1, right, frame, 1);
        WriteLine(0, y, Size.X, 1, b);
    };
    rule(0, kTopLeft, kTopRight);
    // Stops short of the last row, which is kept for the bottom frame when the box has fewer rows
    // than items.
    for (int i = 0; i < ItemCount() && i + 1 < Size.Y - 1; ++i) {
        const TMenuItem& item = Menu->Items[size_t(i)];
        if (item.IsSeparator()) {
            rule(i + 1, kTeeLeft, kTeeRight);
            continue;
        }
        bool enabled = ItemEnabled(item);
        TAttrPair color = (Running && i == Current) ? (enabled ? selected : selectedDisabled)
                                                    : (enabled ? normal : disabled);
        b.MoveChar(0, kVertical, frame, 1);
        b.MoveChar(1, ' ', uint8_t(color), Size.X - 2);
        b.MoveCStr(2, item.Name, color);
        // Right-aligned before a blank and the frame: in a box 20 wide, a two-character key text
        // starts at column 16.
        if (!item.Param.empty()) b.MoveStr(Size.X - 2 - int(item.Param.size()), item.Param, uint8_t(color));
        b.MoveChar(Size.X - 1, kVertical, frame, 1);
        WriteLine(0, i + 1, Size.X, 1, b);
    }
    rule(Size.Y - 1, kBottomLeft, kBottomRight);
}

// Leaves out the frame columns, so a click on the frame hits no item.
TRect TMenuBox::GetItemRect(int index) { return TRect(1, index + 1, Size.X - 1, index + 2); }
