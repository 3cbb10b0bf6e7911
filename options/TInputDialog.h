// A centred dialog that asks for one line of text: a label, an input line of
// at most 79 characters, OK and Cancel.
#pragma once
#include <string_view>
#include "platform/tv/TDialog.h"

class TInputLine;

class TInputDialog : public TDialog {
public:
    // The texts are read here only.
    TInputDialog(std::string_view title, std::string_view labelText, std::string_view defaultText);

    TInputLine* InputLine = nullptr;
};
