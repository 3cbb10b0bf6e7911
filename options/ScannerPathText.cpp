/*
 * Trims before the empty test, so a text of blanks alone becomes the default; "vt  " becomes
 * "VT.EXE".
 */
#include "options/ScannerPathText.h"

void NormaliseProgramPath(std::string& path) {
    while (!path.empty() && path.back() == ' ') path.pop_back();
    for (char& c : path) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    if (path.empty()) path = DefaultScannerPath;
    if (path.find('.') == std::string::npos) path += ".EXE";
    if (path.size() > kMaxTextLength) path.resize(kMaxTextLength);
}
