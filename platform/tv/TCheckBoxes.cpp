/*
 * Keeps an item's mark in its bit of Value; items past 31 have none.
 */
#include "platform/tv/TCheckBoxes.h"

void TCheckBoxes::Draw() { DrawBox(" [ ] ", " X"); }

bool TCheckBoxes::Mark(int item) { return item >= 0 && item < 32 && ((Value >> item) & 1u) != 0; }

void TCheckBoxes::Press(int item) {
    if (item >= 0 && item < 32) Value ^= uint32_t(1) << item;
}
