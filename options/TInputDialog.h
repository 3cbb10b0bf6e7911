// A centred dialog that asks for one line of text: a label, an input line of
// at most maxLength characters (scrolling when the text is wider), OK and Cancel.
#pragma once
#include <string_view>
#include "options/TextLimit.h"
#include "platform/tv/TDialog.h"

class TInputLine;

class TInputDialog : public TDialog {
public:
    // The texts are read here only. A default text longer than maxLength widens
    // the line's limit to it, so that what is offered is never cut.
    TInputDialog(std::string_view title, std::string_view labelText, std::string_view defaultText,
                 size_t maxLength = kMaxTextLength);

    TInputLine* InputLine = nullptr;
};
