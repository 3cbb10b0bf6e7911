// A list viewer over a list of texts (code page 866) its owner gives it.
#pragma once
#include <string>
#include <vector>
#include "platform/tv/TListViewer.h"

class TListBox : public TListViewer {
public:
    using TListViewer::TListViewer;

    // Replaces the items; the focus stays on the same place in the list where it can.
    void NewList(std::vector<std::string> items);
    const std::vector<std::string>& Items() const { return items_; }

    std::string GetText(int item, int maxLen) override;

private:
    std::vector<std::string> items_;
};
