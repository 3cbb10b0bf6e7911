/*
 * Shows the quarantine store as list rows and carries out Restore and Delete on the focused one.
 * Reload copies the store's records into records_ and builds one row from each, so a row number is
 * also an index into records_. Both actions find their record through Focused, call the store by
 * the record's Id and end with Reload, which makes earlier record pointers invalid.
 */
#include "app/TQuarantineDialog.h"
#include <algorithm>
#include <ctime>
#include "app/ListText.h"
#include "platform/tv/Commands.h"
#include "platform/tv/MessageBox.h"
#include "platform/tv/TButton.h"
#include "platform/tv/TListBox.h"
#include "platform/tv/TProgram.h"

namespace {
constexpr int kTimeWidth = 16, kGap = 2, kMaxFindingWidth = 24;
const std::string kGapText(kGap, ' ');

// When the file was moved, local time to the minute.
std::string MovedAt(int64_t time) {
    std::time_t t = std::time_t(time);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    // A four-digit year gives exactly 16 characters, the width of the time column.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}
}  // namespace

TQuarantineDialog::TQuarantineDialog(std::string folder)
    : TListDialog(
          "Quarantine",
          {{"~R~estore", cmRestore, bfDefault}, {"~D~elete", cmDelete, bfNormal}, {"Close", cmCancel, bfNormal}}),
      store_(std::move(folder)) {
    // By now the base has made the list and store_ is ready. The call to DetailOf that follows
    // from here reaches this class's version, as its constructor body is already running.
    Reload();
}

void TQuarantineDialog::Reload() {
    std::string reason;
    records_ = store_.List(reason);
    // Reversed before the rows are built, so that row i and record i stay the same entry.
    std::reverse(records_.begin(), records_.end());
    int findingWidth = 7;  // "Finding"
    for (const auto& r : records_) findingWidth = std::max(findingWidth, int(ShownText(r.Finding).size()));
    findingWidth = std::min(findingWidth, kMaxFindingWidth);
    // The path gets what the other columns leave. In a 78-column dialog a row has 71 characters: a
    // finding of 30 is capped at 24, and 71 - 16 - 24 - 4 leaves 27 for the path.
    int pathWidth = std::max(RowWidth() - kTimeWidth - findingWidth - 2 * kGap, 0);
    std::vector<std::string> rows;
    for (const auto& r : records_)
        rows.push_back(FitRight(MovedAt(r.Time), kTimeWidth) + kGapText + FitRight(ShownText(r.Finding), findingWidth) +
                       kGapText + FitLeft(ShownText(r.Path), pathWidth));
    // Each title is padded over its column and the gap after it, which lines the next title up
    // with its column.
    std::string columns = FitRight("Moved", kTimeWidth + kGap) + FitRight("Finding", findingWidth + kGap) +
                          "Original place";
    SetRows(std::move(rows), columns,
            reason.empty() ? "The quarantine is empty." : "The quarantine cannot be read: " + ShownText(reason));
}

const TQuarantineRecord* TQuarantineDialog::Focused() const {
    int i = List->Focused;
    // The pointer leads into records_ and holds only until the next Reload; null means there is no
    // row to act on.
    return List->Range > 0 && i >= 0 && size_t(i) < records_.size() ? &records_[size_t(i)] : nullptr;
}

std::string TQuarantineDialog::DetailOf(int item) {
    return size_t(item) < records_.size() ? ShownText(records_[size_t(item)].Path) : "";
}

void TQuarantineDialog::Restore() {
    const TQuarantineRecord* r = Focused();
    if (!r) return;
    std::string path, reason;
    if (!store_.Restore(r->Id, path, reason))
        MessageBox(ShownText(r->Path) + " was not restored:\r" + ShownText(reason), mfError | mfOKButton);
    // Done after a refusal too, so the list shows the store as it is now. r must not be used past
    // this point.
    Reload();
}

void TQuarantineDialog::Delete() {
    const TQuarantineRecord* r = Focused();
    if (!r) return;
    std::string shown = ShownText(r->Path);
    // Any answer but Yes leaves the store and the list as they are.
    if (MessageBox("Delete " + shown + " from the quarantine for good?", mfConfirmation | mfYesButton | mfNoButton) !=
        cmYes)
        return;
    std::string path, reason;
    if (!store_.Delete(r->Id, path, reason))
        MessageBox(shown + " was not deleted:\r" + ShownText(reason), mfError | mfOKButton);
    Reload();
}

void TQuarantineDialog::Chosen(int) { Restore(); }

void TQuarantineDialog::HandleEvent(TEvent& event) {
    // The base goes first: it turns a double click into Chosen, and button presses arrive here as
    // commands.
    TListDialog::HandleEvent(event);
    if (event.What != evCommand) return;
    if (event.Message.Command == cmRestore) {
        ClearEvent(event);
        Restore();
    } else if (event.Message.Command == cmDelete) {
        ClearEvent(event);
        Delete();
    }
}

void ShowQuarantine() {
    if (!TProgram::Application) return;
    auto* dialog = new (std::nothrow) TQuarantineDialog(TQuarantine::DefaultFolder());
    TProgram::Application->ExecuteDialog(dialog, nullptr);
}
