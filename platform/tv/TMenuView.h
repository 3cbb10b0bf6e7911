// The base of the menu bar and the menu boxes: a list of items, a current item,
// keyboard and mouse selection, and the search for hot keys over the whole tree.
#pragma once
#include "platform/tv/Menus.h"
#include "platform/tv/TView.h"

class TMenuView : public TView {
public:
    TMenuView(const TRect& bounds, TMenu* menu, TMenuView* parent);

    // Runs the menu until an item is chosen (its command) or the menu is left (0).
    // Submenus open as boxes in the application while they are in use.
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
    // A menu box for a submenu opened from this view. bounds.A is where its top-left
    // corner should go, bounds.B the bottom-right limit of the room it may take.
    virtual TMenuView* NewSubView(const TRect& bounds, TMenu* menu, TMenuView* parent);

    // An item can be chosen: not a separator, not disabled, and its command enabled.
    static bool ItemEnabled(const TMenuItem& item);
    // The outermost menu of the chain (the bar).
    TMenuView* TopMenu();

    TMenu* Menu;  // not owned
    TMenuView* ParentMenu;
    int Current = -1;  // index into Menu->Items, -1 none

protected:
    // Runs the menu modally in its owner, either opening the current item's submenu
    // at once or starting with the given event; then issues the chosen command.
    void ExecuteFrom(bool openCurrent, const TEvent* start);
    // Puts an enabled command into the event queue.
    void IssueCommand(uint16_t command);
    // The item under a point in this view's coordinates, -1 none.
    int ItemAt(TPoint local);
    // The next item that can be chosen after from, going by step and wrapping; from if none.
    int NextItem(int from, int step) const;
    int IndexOf(const TMenuItem* item) const;
    int ItemCount() const { return Menu ? int(Menu->Items.size()) : 0; }

    bool Horizontal = false;  // items side by side: Left and Right move, Down opens
    bool Running = false;     // being executed: the current item shows selected
    bool Reopen = false;      // set by a box that returns so that its parent opens the next box
    TMenuView* OpenBox = nullptr;

private:
    enum TAction { doNothing, doSelect, doReturn };
    TAction KeyAction(TEvent& e, bool autoSelect, uint16_t& result);
    TAction MouseAction(TEvent& e, uint16_t& result);
    TAction Leave(TEvent& e, bool reopen);
    // Opens the submenu of item index as a box; returns the command chosen in it.
    uint16_t RunSubMenu(int index, bool& reopen);

    TEvent startEvent_;
    bool haveStart_ = false;
    bool openAtStart_ = false;
};
