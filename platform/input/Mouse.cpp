/*
 * A nesting count; a surplus ShowMouse leaves it at zero.
 */
#include "platform/input/Mouse.h"

namespace {
int hideLevel = 0;
}

void HideMouse() { ++hideLevel; }

void ShowMouse() {
    if (hideLevel > 0) --hideLevel;
}

bool MouseVisible() { return hideLevel == 0; }
