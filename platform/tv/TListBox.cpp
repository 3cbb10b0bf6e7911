/*
 * Owns the list's texts and hands out cut copies; new items are stored before the range changes,
 * because that redraws.
 */
#include "platform/tv/TListBox.h"

void TListBox::NewList(std::vector<std::string> items) {
    items_ = std::move(items);
    SetRange(int(items_.size()));
    DrawView();
}

std::string TListBox::GetText(int item, int maxLen) {
    if (item < 0 || size_t(item) >= items_.size()) return {};
    return items_[size_t(item)].substr(0, maxLen > 0 ? size_t(maxLen) : 0);
}
