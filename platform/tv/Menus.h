// Menu trees and status-line definitions: the data that menu views and the
// status line show.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TMenu;

// One entry of a menu: a command item, a submenu, or a separator line (empty name).
struct TMenuItem {
    std::string Name;   // with a tilde pair around the highlighted letter
    std::string Param;  // key text shown at the right ("F1", "Alt-X")
    uint16_t KeyCode = 0;
    uint16_t Command = 0;
    uint16_t HelpCtx = 0;
    bool Disabled = false;
    bool Void = false;               // built from an empty name or command 0: the builders drop it
    std::unique_ptr<TMenu> SubMenu;  // set for a submenu entry

    bool IsSeparator() const { return Name.empty(); }
    bool IsSubMenu() const { return SubMenu != nullptr; }
};

struct TMenu {
    std::vector<TMenuItem> Items;
    int Default = 0;  // index of the item selected when the menu opens
};

// Builders. An item with an empty name or command 0 adds nothing to a menu.
TMenuItem MenuItem(std::string name, std::string param, uint16_t keyCode, uint16_t command, uint16_t helpCtx = 0);
TMenuItem SubMenu(std::string name, uint16_t keyCode, std::vector<TMenuItem> items, uint16_t helpCtx = 0);
TMenuItem NewLine();
std::unique_ptr<TMenu> NewMenu(std::vector<TMenuItem> items);

struct TStatusItem {
    std::string Text;  // empty: not shown, but its key still works
    uint16_t KeyCode = 0;
    uint16_t Command = 0;
};

struct TStatusDef {
    uint16_t Min = 0;
    uint16_t Max = 0xFFFF;
    std::vector<TStatusItem> Items;
};
