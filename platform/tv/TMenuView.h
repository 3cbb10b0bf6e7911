// The base of the menu bar and the menu boxes: a list of items, a current item,
// keyboard and mouse selection, and the search for hot keys over the whole tree.
#pragma once
#include "platform/tv/Menus.h"
#include "platform/tv/TView.h"

class TMenuView : public TView {
public:
    TMenuView(const TRect& bounds, TMenu* menu, TMenuView* parent);

    uint16_t Execute() override;
    void HandleEvent(TEvent& event) override;
    TPalette GetPalette() const override;
    uint16_t GetHelpCtx() override;

    // The item whose highlighted letter is ch, or null.
    TMenuItem* FindItem(uint8_t ch);
    // The enabled command item with this key code anywhere in the tree below, or null.
    TMenuItem* HotKey(uint16_t keyCode);
    // The rectangle of an item, in this view's coordinates.
    virtual TRect GetItemRect(int index);
    // A menu box for a submenu opened from this view.
    virtual TMenuView* NewSubView(const TRect& bounds, TMenu* menu, TMenuView* parent);

    TMenu* Menu;             // not owned
    TMenuView* ParentMenu;
    int Current = -1;        // index into Menu->Items, -1 none
};
