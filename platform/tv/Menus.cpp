/*
 * Builds menu trees from the inside out: entries are made as values, then moved into the menu that
 * owns them. An unusable entry comes back marked Void instead of failing, and NewMenu drops it, so
 * callers may list entries without checking them first.
 */
#include "platform/tv/Menus.h"
#include <algorithm>

namespace {
std::vector<TMenuItem> WithoutVoid(std::vector<TMenuItem> items) {
    // Moves the kept entries forward in their order; they own their submenus and cannot be copied.
    items.erase(std::remove_if(items.begin(), items.end(), [](const TMenuItem& i) { return i.Void; }), items.end());
    return items;
}
}  // namespace

TMenuItem MenuItem(std::string name, std::string param, uint16_t keyCode, uint16_t command, uint16_t helpCtx) {
    TMenuItem item;
    if (name.empty() || command == 0) {
        item.Void = true;
        return item;
    }
    item.Name = std::move(name);
    item.Param = std::move(param);
    item.KeyCode = keyCode;
    item.Command = command;
    item.HelpCtx = helpCtx;
    return item;
}

TMenuItem SubMenu(std::string name, uint16_t keyCode, std::vector<TMenuItem> items, uint16_t helpCtx) {
    TMenuItem item;
    if (name.empty()) {
        item.Void = true;
        return item;
    }
    item.Name = std::move(name);
    item.KeyCode = keyCode;
    item.HelpCtx = helpCtx;
    item.SubMenu = NewMenu(std::move(items));
    return item;
}

// Void stays false here, so the empty name reads as a separator and WithoutVoid keeps it.
TMenuItem NewLine() { return TMenuItem(); }

std::unique_ptr<TMenu> NewMenu(std::vector<TMenuItem> items) {
    auto menu = std::make_unique<TMenu>();
    menu->Items = WithoutVoid(std::move(items));
    return menu;
}
