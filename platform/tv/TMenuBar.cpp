/*
 * Lays the top-level entries out in one row and draws them; the running of the menu is inherited.
 * Draw and mouse hit testing both take positions from GetItemRect, so they agree on which entries
 * are there.
 */
#include "platform/tv/TMenuBar.h"

// The base is initialised before owned_, so menu.get() is read before the move empties the
// pointer.
TMenuBar::TMenuBar(const TRect& bounds, std::unique_ptr<TMenu> menu)
    : TMenuView(bounds, menu.get(), nullptr), owned_(std::move(menu)) {
    GrowMode = gfGrowHiX;
    Options |= ofPreProcess;
    Horizontal = true;
}

TMenuBar::~TMenuBar() = default;

namespace {
// Entries are laid out from column 1, each as its text with a blank either
// side; an entry that would reach the last column is left out.
int EntryWidth(const TMenuItem& item) { return CStrLen(item.Name) + 2; }
}  // namespace

void TMenuBar::Draw() {
    TAttrPair normal = GetColor(0x0301), disabled = GetColor(0x0202);
    TAttrPair selected = GetColor(0x0604), selectedDisabled = GetColor(0x0505);
    TDrawBuffer b;
    b.MoveChar(0, ' ', uint8_t(normal), Size.X);
    for (int i = 0; i < ItemCount(); ++i) {
        TRect r = GetItemRect(i);
        if (r.Empty()) continue;
        const TMenuItem& item = Menu->Items[size_t(i)];
        bool enabled = ItemEnabled(item);
        TAttrPair color = (Running && i == Current) ? (enabled ? selected : selectedDisabled)
                                                    : (enabled ? normal : disabled);
        b.MoveChar(r.A.X, ' ', uint8_t(color), r.B.X - r.A.X);
        b.MoveCStr(r.A.X + 1, item.Name, color);
    }
    WriteLine(0, 0, Size.X, 1, b);
}

TRect TMenuBar::GetItemRect(int index) {
    int x = 1;
    for (int i = 0; i < ItemCount(); ++i) {
        const TMenuItem& item = Menu->Items[size_t(i)];
        if (item.IsSeparator()) continue;
        int w = EntryWidth(item);
        // Ends the layout, so later entries are left out too, even shorter ones. Two four-letter
        // entries take columns 1 to 6 and 7 to 12; a missing index gets an empty rectangle.
        if (x + w > Size.X - 1) break;
        if (i == index) return TRect(x, 0, x + w, 1);
        x += w;
    }
    return TRect();
}
