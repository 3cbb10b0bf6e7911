/*
 * Shows a modal message: the option bits choose a title and a row of buttons, the box is sized
 * from the text, the buttons and the desktop, and the dialog's result goes back to the caller.
 * Without an application or a desktop it answers cmCancel at once.
 */
#include "platform/tv/MessageBox.h"
#include <algorithm>
#include <new>
#include <string>
#include <vector>
#include "platform/tv/Commands.h"
#include "platform/tv/TButton.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TDialog.h"
#include "platform/tv/TProgram.h"
#include "platform/tv/TStaticText.h"

namespace {
constexpr int kButtonWidth = 10, kButtonGap = 2, kMinWidth = 40;

struct TButtonKind {
    uint16_t Flag;
    const char* Title;
    uint16_t Command;
};
// The order here is the order on screen from left to right, and the first one chosen gets the
// focus.
constexpr TButtonKind kButtons[] = {
    {mfYesButton, "~Y~es", cmYes},
    {mfNoButton, "~N~o", cmNo},
    {mfOKButton, "O~K~", cmOK},
    {mfCancelButton, "Cancel", cmCancel},
};

const char* TitleOf(uint16_t options) {
    // Only the low two bits tell the kind; the button flags lie above them. Warning is 0 and so
    // falls to the default.
    switch (options & 0x03) {
        case mfError: return "Error";
        case mfInformation: return "Information";
        case mfConfirmation: return "Confirm";
        default: return "Warning";
    }
}

// The widest line of the text, CR separating lines.
int LongestLine(std::string_view text) {
    int longest = 0;
    for (size_t start = 0; start <= text.size();) {
        // Without a further CR the end is the text's size, and the next start lies past it, which
        // ends the loop. "ab\rcde" gives 2, then 3.
        size_t end = std::min(text.find('\r', start), text.size());
        longest = std::max(longest, int(end - start));
        start = end + 1;
    }
    return longest;
}
}  // namespace

uint16_t MessageBox(std::string_view text, uint16_t options) {
    TProgram* app = TProgram::Application;
    if (!app || !TProgram::DeskTop) return cmCancel;
    std::vector<const TButtonKind*> buttons;
    for (const TButtonKind& k : kButtons)
        if (options & k.Flag) buttons.push_back(&k);
    int n = int(buttons.size());
    int buttonsWidth = n * kButtonWidth + std::max(n - 1, 0) * kButtonGap;

    // The text sits two columns in from the frame; the box is as wide as its
    // longest line wants, two columns in from the desktop's edges (its shadow
    // shows), and as high as the wrapped text.
    TPoint desk = TProgram::DeskTop->Size;
    // Six columns are the margins, three on each side. On an 80-column desktop a longest line of
    // 50 gives 56 and one of 100 is cut to 76. The upper bound is kept at kMinWidth or more
    // because clamp needs low <= high.
    int width = std::clamp(std::max(LongestLine(text), buttonsWidth) + 6, kMinWidth, std::max(desk.X - 4, kMinWidth));
    std::string message(text);
    int rows = std::clamp(TStaticText::RowsFor(message, width - 6), 1, std::max(desk.Y - 6, 1));
    int height = rows + 6;

    auto* box = new (std::nothrow) TDialog(TRect(0, 0, width, height), TitleOf(options));
    if (!box) return cmCancel;
    box->Options |= ofCentered;
    box->Insert(new TStaticText(TRect(3, 2, width - 3, 2 + rows), message));
    // Centres the row: two buttons take 22 columns, so in a box 40 wide they start at 9 and 21.
    int x = (width - buttonsWidth) / 2;
    TButton* first = nullptr;
    for (const TButtonKind* k : buttons) {
        auto* b = new TButton(TRect(x, height - 3, x + kButtonWidth, height - 1), k->Title, k->Command, bfNormal);
        box->Insert(b);
        if (!first) first = b;
        x += kButtonWidth + kButtonGap;
    }
    if (first) first->Select();
    return app->ExecuteDialog(box, nullptr);
}
