// The Quarantine dialog (F4): the user's quarantined files, newest first, one a
// row (when it was moved, the finding, where it was), the whole original path of
// the focused one under the list; Restore puts it back by the store's rules (a
// refusal is shown with its reason), Delete asks and then removes it for good.
// A double click restores.
#pragma once
#include <string>
#include <vector>
#include "app/TListDialog.h"
#include "virotrap/TQuarantine.h"

class TQuarantineDialog : public TListDialog {
public:
    enum : uint16_t { cmRestore = 6101, cmDelete = 6102 };

    // The store in folder (TQuarantine::DefaultFolder() for the user's own).
    explicit TQuarantineDialog(std::string folder);

    // Reads the store again.
    void Reload();
    void Restore();
    void Delete();

    std::string DetailOf(int item) override;
    void Chosen(int item) override;
    void HandleEvent(TEvent& event) override;

private:
    const TQuarantineRecord* Focused() const;

    TQuarantine store_;
    std::vector<TQuarantineRecord> records_;  // newest first
};

// Runs the dialog over the user's quarantine.
void ShowQuarantine();
