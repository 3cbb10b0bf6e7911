// The base of clusters: a column-wise list of items, each with a mark, whose
// state is a 32-bit Value (bit i for item i). Sel is the focused item.
#pragma once
#include <string>
#include <vector>
#include "platform/tv/TView.h"

class TCluster : public TView {
public:
    TCluster(const TRect& bounds, std::vector<std::string> items);

    uint32_t Value = 0;  // bits without an item are carried unchanged
    int Sel = 0;
    std::vector<std::string> Strings;

    void HandleEvent(TEvent& event) override;
    void SetState(uint16_t aState, bool enable) override;
    TPalette GetPalette() const override;
    size_t DataSize() override;
    void GetData(void* rec) override;
    void SetData(const void* rec) override;

    virtual bool Mark(int item);
    virtual void Press(int item);
    virtual void MovedTo(int item);

protected:
    // Draws every item as icon followed by its text; the character at icon[2]
    // is replaced by marks[Mark(item)].
    void DrawBox(std::string_view icon, std::string_view marks);
    int Count() const { return int(Strings.size()); }
    int Rows() const { return Size.Y > 0 ? Size.Y : 1; }
    int Column(int item) const;       // x of the column that holds item
    int FindSel(TPoint local) const;  // item at a local point, -1 if none

private:
    void MoveSel(int item);
};
