// Text drawn in a rectangle: CR (13) ends a line, a line that begins with 3 is
// centred, and lines longer than the view wrap at blanks.
#pragma once
#include <string>
#include "platform/tv/TView.h"

class TStaticText : public TView {
public:
    TStaticText(const TRect& bounds, std::string_view text);

    std::string Text;
    // How many rows text takes at width columns.
    static int RowsFor(const std::string& text, int width);

    void Draw() override;
    TPalette GetPalette() const override;
};
