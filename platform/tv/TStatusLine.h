// The status line on the bottom row: the items of the definition that covers the
// current help context. It sees key events before any other view and turns an
// item's key into its command while that command is enabled.
#pragma once
#include <vector>
#include "platform/tv/Menus.h"
#include "platform/tv/TView.h"

class TStatusLine : public TView {
public:
    TStatusLine(const TRect& bounds, std::vector<TStatusDef> defs);
    void Draw() override;
    void HandleEvent(TEvent& event) override;
    TPalette GetPalette() const override;
    // Picks the definition for the help context now in force; redraws if it changed.
    void Update();

    std::vector<TStatusDef> Defs;
    const std::vector<TStatusItem>* Items = nullptr;  // of the definition in force

private:
    // The items of the first definition covering helpCtx, or null.
    const std::vector<TStatusItem>* FindItems(uint16_t helpCtx) const;
    // The shown item under a point in this view's coordinates, -1 none.
    int ItemAt(TPoint local) const;
    // Calls place(index, x, width) for each shown item, side by side from column 0,
    // as far as they fit.
    template <class F>
    void Layout(F&& place) const;
    // Turns the event into the command of the enabled item index.
    bool Issue(TEvent& event, int index) const;

    int pressed_ = -1;  // the item held down with the mouse
};
