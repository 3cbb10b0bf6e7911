#include "platform/tv/TStaticText.h"
#include <climits>

namespace {
constexpr char kLineEnd = 13, kCentre = 3;

// Calls row(text, centred) for each row the text takes at width columns, at
// most maxRows of them; returns how many it took.
template <class Row>
int ForEachRow(const std::string& s, size_t width, int maxRows, Row&& row) {
    size_t p = 0, n = s.size();
    bool centre = false, lineStart = true;
    int rows = 0;
    for (; rows < maxRows && p < n && width > 0; ++rows) {
        if (lineStart && s[p] == kCentre) {
            centre = true;
            ++p;
        }
        size_t eol = s.find(kLineEnd, p);
        if (eol == std::string::npos) eol = n;
        size_t end = eol, next = eol;
        if (eol - p > width) {
            // Too long for a row: break at the last blank that fits, else mid-word.
            size_t cut = s.rfind(' ', p + width);
            if (cut != std::string::npos && cut > p)
                end = cut;
            else
                end = p + width;
            next = end;
            while (next < eol && s[next] == ' ') ++next;
            lineStart = false;
        }
        row(std::string_view(s.data() + p, end - p), centre);
        if (next == eol) {
            // The end of a line: the next one starts after its CR.
            p = eol < n ? eol + 1 : n;
            centre = false;
            lineStart = true;
        } else {
            p = next;
        }
    }
    return rows;
}
}  // namespace

TStaticText::TStaticText(const TRect& bounds, std::string_view text) : TView(bounds), Text(text) {}

TPalette TStaticText::GetPalette() const { return palettes::StaticText; }

int TStaticText::RowsFor(const std::string& text, int width) {
    return ForEachRow(text, width > 0 ? size_t(width) : 0, INT_MAX, [](std::string_view, bool) {});
}

void TStaticText::Draw() {
    uint8_t color = uint8_t(GetColor(1));
    size_t width = Size.X > 0 ? size_t(Size.X) : 0;
    int y = 0;
    ForEachRow(Text, width, Size.Y, [&](std::string_view row, bool centre) {
        TDrawBuffer b;
        b.MoveChar(0, ' ', color, Size.X);
        b.MoveStr(centre ? int(width - row.size()) / 2 : 0, row, color);
        WriteLine(0, y++, Size.X, 1, b);
    });
    TDrawBuffer blank;
    blank.MoveChar(0, ' ', color, Size.X);
    if (y < Size.Y) WriteLine(0, y, Size.X, Size.Y - y, blank);
}
