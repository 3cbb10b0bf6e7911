// The mouse pointer's visibility. The terminal draws the pointer itself, so
// hiding it is bookkeeping: calls nest, and the pointer counts as shown again
// once every HideMouse has been matched by a ShowMouse.
#pragma once

void HideMouse();
void ShowMouse();
bool MouseVisible();
