// Reading the screen buffer back as text, for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/base/Objects.h"

// Row y's characters as code page 866 bytes ("" outside the screen).
std::string RowBytes(int y);
// Row y's characters as UTF-8, each byte as the screen shows it.
std::string RowText(int y);
// The rows of a rectangle of the screen as UTF-8 lines, cut to the screen: a
// whole dialog's picture, to compare at once.
std::vector<std::string> RegionLines(const TRect& r);
// The attribute of a cell (0 outside the screen).
uint8_t AttrAt(int x, int y);
