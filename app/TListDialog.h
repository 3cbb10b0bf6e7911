// A dialog over a list of records, as large as the desktop allows: a line of
// column titles, the list with its scroll bar, two lines under it that tell the
// focused record whole, and a row of buttons. What the rows say, the detail of
// a record and what the buttons do are the deriving dialog's.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "platform/tv/TDialog.h"

class TListBox;
class TScrollBar;
class TStaticText;

class TListDialog : public TDialog {
public:
    struct TButtonSpec {
        const char* Title;
        uint16_t Command;
        uint8_t Flags;
    };
    TListDialog(std::string_view title, const std::vector<TButtonSpec>& buttons);

    TListBox* List = nullptr;
    TScrollBar* Bar = nullptr;
    TStaticText* Columns = nullptr;
    TStaticText* Detail = nullptr;

    // The characters a row shows.
    int RowWidth() const;
    // New rows and column titles; emptyText stands in the list when there are no rows.
    void SetRows(std::vector<std::string> rows, std::string columns, std::string emptyText);
    // The focused record told whole, for the lines under the list (one line,
    // wrapped there); called only while there are rows.
    virtual std::string DetailOf(int item) = 0;
    // A double click on a row.
    virtual void Chosen(int item) = 0;

    void HandleEvent(TEvent& event) override;

private:
    void ShowDetail();
};
