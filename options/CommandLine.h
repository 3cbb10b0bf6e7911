// The scanner's switches on a command line: " /" and a letter for each marked
// switch, then the additional options, the whole kept to 79 characters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include "options/TextLimit.h"

// Letter i is the switch of bit i of the switch set.
constexpr std::string_view SwitchLetters = "fgsxqlem";

// Appends to commandLine a switch for each set bit 0..7 of switchSet, in bit
// order, and then a blank and additionalOptions if these are not empty. Each
// join is cut to kMaxTextLength characters, even inside a switch.
void AppendSwitches(std::string& commandLine, uint32_t switchSet, std::string_view additionalOptions);
