/*
 * Turns a switch set into command-line text: 0x11 with additional options "/v" appends " /f /q
 * /v", lowest bit first.
 */
#include "options/CommandLine.h"

void AppendSwitches(std::string& commandLine, uint32_t switchSet, std::string_view additionalOptions) {
    for (size_t i = 0; i < SwitchLetters.size(); ++i) {
        if (switchSet & (uint32_t(1) << i)) {
            commandLine += " /";
            commandLine += SwitchLetters[i];
        }
    }
    if (!additionalOptions.empty()) {
        commandLine += ' ';
        commandLine += additionalOptions;
    }
}
