// A one-row text field. The text lives in a length-prefixed buffer that callers
// may read and write in place: Data[0] is the length, Data[1..MaxLen] the
// characters; bytes after the length keep whatever they held.
#pragma once
#include <string_view>
#include "platform/tv/TView.h"

class TInputLine : public TView {
public:
    static constexpr int kMaxCapacity = 255;

    TInputLine(const TRect& bounds, int maxLen);

    uint8_t Data[kMaxCapacity + 1] = {};
    int MaxLen;
    int CurPos = 0;
    int FirstPos = 0;  // index of the first character shown
    int SelStart = 0;
    int SelEnd = 0;

    uint8_t* Buffer() { return Data; }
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
};
