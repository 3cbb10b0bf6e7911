#include "options/CommandLine.h"

namespace {

void AppendCut(std::string& line, std::string_view text) {
    line.append(text);
    if (line.size() > kMaxTextLength) line.resize(kMaxTextLength);
}

}  // namespace

void AppendSwitches(std::string& commandLine, uint32_t switchSet, std::string_view additionalOptions) {
    for (size_t i = 0; i < SwitchLetters.size(); ++i) {
        if (switchSet & (uint32_t(1) << i)) {
            const char sw[3] = {' ', '/', SwitchLetters[i]};
            AppendCut(commandLine, std::string_view(sw, 3));
        }
    }
    if (!additionalOptions.empty()) {
        AppendCut(commandLine, " ");
        AppendCut(commandLine, additionalOptions);
    }
}
