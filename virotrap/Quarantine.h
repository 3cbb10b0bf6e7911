// The quarantine store: a folder of the user's (mode 0700) holding each moved
// file as ID.dat beside its record ID.rec (original path, mode, owner, size,
// SHA-256, finding, time). Every step is ordered so that a kill at any moment
// leaves the file in its place or in the store with its record: the record is
// written first; a move within a file system is one rename; across file systems
// the copy is synced and renamed into place before the original is unlinked.
#pragma once
#include <sys/types.h>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include "virotrap/Engine.h"
#include "virotrap/ReportTexts.h"

struct TQuarantineRecord {
    std::string Id, Path, Finding, Sha256;
    unsigned Mode = 0;
    unsigned Uid = 0, Gid = 0;
    uint64_t Size = 0;
    int64_t Time = 0;
};

class TQuarantine {
public:
    explicit TQuarantine(std::string folder = DefaultFolder()) : folder_(std::move(folder)) {}
    // $XDG_DATA_HOME/virotrap/quarantine, or ~/.local/share/virotrap/quarantine.
    static std::string DefaultFolder();
    const std::string& Folder() const { return folder_; }
    // The language of the reasons a move fails with.
    void SetTexts(const TReportTexts& texts) { texts_ = &texts; }

    // Moves the scanned file (still the one the walker opened) into the store.
    bool Move(const TScanFile& file, const std::string& finding, std::string& id, std::string& reason);
    // The files in the store, oldest first.
    std::vector<TQuarantineRecord> List(std::string& reason);
    // Puts a file back where it was, never over an existing file.
    bool Restore(const std::string& id, std::string& path, std::string& reason);
    // Removes an entry for good: its data first, then its record (path: the
    // file's original place, for the caller's message).
    bool Delete(const std::string& id, std::string& path, std::string& reason);

    // Held through each move and restore; the signal path takes it before the
    // program ends, so a SIGTERM never cuts a move short.
    static std::mutex& MoveLock();

private:
    int OpenFolder(bool create, std::string& reason);
    std::string folder_;
    const TReportTexts* texts_ = &ReportTexts(false);
};

// The record's text and back (exposed for tests).
std::string FormatRecord(const TQuarantineRecord& record);
bool ParseRecord(const std::string& text, TQuarantineRecord& record);
