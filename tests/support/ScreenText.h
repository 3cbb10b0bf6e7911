// Reading the screen buffer back as text, for tests.
#pragma once
#include <cstdint>
#include <string>

// Row y's characters as code page 866 bytes ("" outside the screen).
std::string RowBytes(int y);
// Row y's characters as UTF-8, each byte as the screen shows it.
std::string RowText(int y);
// The attribute of a cell (0 outside the screen).
uint8_t AttrAt(int x, int y);
