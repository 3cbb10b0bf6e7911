// The menu tree of the menu bar.
#pragma once
#include <memory>
#include "platform/tv/Menus.h"

std::unique_ptr<TMenu> ShellMenu();
