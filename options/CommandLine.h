// The scanner's switches on a command line: " /" and a letter for each marked
// switch, then the additional options. Nothing is cut: a cut would drop a switch
// or end a path somewhere else.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Letter i is the switch of bit i of the switch set.
constexpr std::string_view SwitchLetters = "fgsxqlem";

// Appends to commandLine a switch for each set bit 0..7 of switchSet, in bit
// order, and then a blank and additionalOptions if these are not empty.
void AppendSwitches(std::string& commandLine, uint32_t switchSet, std::string_view additionalOptions);
