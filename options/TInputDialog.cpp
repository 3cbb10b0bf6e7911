/*
 * Builds the whole dialog in its constructor; callers reach the typed text through InputLine.
 */
#include "options/TInputDialog.h"
#include <algorithm>
#include "platform/tv/Commands.h"
#include "platform/tv/TButton.h"
#include "platform/tv/TInputLine.h"
#include "platform/tv/TLabel.h"

TInputDialog::TInputDialog(std::string_view title, std::string_view labelText, std::string_view defaultText,
                           size_t maxLength)
    : TDialog(TRect(0, 0, 54, 8), title) {
    Options |= ofCentered;

    TRect r(0, 3, 50, 4);
    // A default of 100 characters with maxLength 79 gives a limit of 100, but kMaxCapacity caps
    // even that.
    size_t limit = std::min(std::max(maxLength, defaultText.size()), size_t(TInputLine::kMaxCapacity));
    InputLine = new TInputLine(r, int(limit));
    InputLine->Options |= ofCenterX;
    InputLine->SetText(defaultText);
    Insert(InputLine);
    // Move changes r itself, so the label lands at (1, 2)-(51, 3), one row above the line.
    Insert(new TLabel(r.Move(1, -1), labelText, InputLine));

    Insert(new TButton(TRect(2, 5, 12, 7), "O~K", cmOK, bfDefault));
    Insert(new TButton(TRect(42, 5, 52, 7), "~C~ancel", cmCancel, bfNormal));
    InputLine->MakeFirst();
}
