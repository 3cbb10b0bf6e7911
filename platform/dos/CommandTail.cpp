#include "platform/dos/ProgramExec.h"

std::vector<std::string> SplitCommandTail(const std::string& tail) {
    std::vector<std::string> words;
    std::string word;
    for (char c : tail) {
        if (c == '\r') break;
        if (c == ' ' || c == '\t' || c == '\0') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}
