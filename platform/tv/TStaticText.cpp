#include "platform/tv/TStaticText.h"

namespace {
constexpr char kLineEnd = 13, kCentre = 3;
}  // namespace

TStaticText::TStaticText(const TRect& bounds, std::string_view text) : TView(bounds), Text(text) {}

TPalette TStaticText::GetPalette() const { return Palettes::StaticText; }

void TStaticText::Draw() {
    uint8_t color = uint8_t(GetColor(1));
    const std::string& s = Text;
    size_t width = Size.X > 0 ? size_t(Size.X) : 0, p = 0, n = s.size();
    bool centre = false, lineStart = true;
    for (int y = 0; y < Size.Y; ++y) {
        TDrawBuffer b;
        b.MoveChar(0, ' ', color, Size.X);
        if (p < n && width > 0) {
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
            std::string_view row(s.data() + p, end - p);
            int x = centre ? int(width - row.size()) / 2 : 0;
            b.MoveStr(x, row, color);
            if (next == eol) {
                // The end of a line: the next one starts after its CR.
                p = eol < n ? eol + 1 : n;
                centre = false;
                lineStart = true;
            } else {
                p = next;
            }
        }
        WriteLine(0, y, Size.X, 1, b);
    }
}
