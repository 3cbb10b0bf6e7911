// A one-row text field. The text lives in a length-prefixed buffer that callers
// may read and write in place: for a line of at most 255 characters Buffer()[0]
// is the length and Buffer()[1..MaxLen] the characters; a longer line keeps its
// length in two bytes, low byte first, before them. Bytes after the length keep
// whatever they held. A text longer than the field scrolls sideways.
#pragma once
#include <string_view>
#include <vector>
#include "platform/tv/TView.h"

class TInputLine : public TView {
public:
    static constexpr int kMaxCapacity = 65535;

    TInputLine(const TRect& bounds, int maxLen);

    int MaxLen;
    int CurPos = 0;
    int FirstPos = 0;  // index of the first character shown
    int SelStart = 0;
    int SelEnd = 0;

    uint8_t* Buffer() { return data_.data(); }
    // The text; a length byte above MaxLen counts as MaxLen.
    std::string_view Text() const;
    // Sets the text, cut to MaxLen; only the length and the new characters are written.
    void SetText(std::string_view text);
    void SelectAll(bool enable);

    void Draw() override;
    void HandleEvent(TEvent& event) override;
    void SetState(uint16_t aState, bool enable) override;
    TPalette GetPalette() const override;
    size_t DataSize() override;
    void GetData(void* rec) override;
    void SetData(const void* rec) override;

private:
    int Length() const;
    void SetLength(int n);
    uint8_t* Chars() { return data_.data() + prefix_; }
    const uint8_t* Chars() const { return data_.data() + prefix_; }
    int Width() const { return Size.X > 2 ? Size.X - 2 : 0; }  // characters shown
    void Clamp();
    void ScrollToCursor();
    int MousePos(const TEvent& event) const;
    bool DeleteSelection();
    void DeleteRange(int from, int to);
    bool InsertChar(uint8_t c);
    bool HandleKey(const TKeyEvent& key);
    void HandleMouse(TEvent& event);
    int Anchor = 0;
    int prefix_;                 // bytes of the length: 1, or 2 past 255 characters
    std::vector<uint8_t> data_;  // the length, then MaxLen characters
};
