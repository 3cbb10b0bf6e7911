// Hot letters of control texts: the character after the first tilde.
#pragma once
#include <cstdint>
#include <string_view>
#include "platform/base/Event.h"

// The upper-case hot letter of a text with tilde markup, 0 if it has none.
uint8_t HotKey(std::string_view text);

// Whether a key is Alt with the hot letter.
bool IsAltHotKey(const TKeyEvent& key, uint8_t hot);

// Whether a key types the hot letter itself (either case).
bool IsPlainHotKey(const TKeyEvent& key, uint8_t hot);
