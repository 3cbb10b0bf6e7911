// The quarantine store: a folder of the user's (mode 0700) holding each moved
// file as ID.dat beside its record ID.rec (original path, mode, owner, size,
// SHA-256, finding, time). Every step is ordered so that a kill at any moment
// leaves the file in its place or in the store with its record: the record is
// written before the data arrives; a move within a file system is one rename;
// across file systems (or for a file with other links) the copy is synced and
// renamed into place before the original name is removed. What a kill leaves
// half done (a copy, a record being written, a record whose move never
// happened, a restore's copy beside its target) is put right when the store is
// next opened by a program that no other program using the store runs beside.
//
// Root moves other users' files: the file is taken through the folder
// descriptor it was found in, checked to be the inode that was scanned, and
// read no further than the size that was scanned. A restore opens the folders
// of the original path one by one from the root and refuses a link, or a
// folder that belongs to neither root nor the file's owner, on the way.
#pragma once
#include <sys/types.h>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include "virotrap/TEngine.h"
#include "virotrap/TReportTexts.h"

struct TQuarantineRecord {
    std::string Id;
    std::string Path;  // empty: the original place is not known
    std::string Finding, Sha256;
    unsigned Mode = 0;
    unsigned Uid = 0, Gid = 0;
    uint64_t Size = 0;
    int64_t Time = 0;
};

class TQuarantine {
public:
    explicit TQuarantine(std::string folder = DefaultFolder()) : folder_(std::move(folder)) {}
    ~TQuarantine();
    TQuarantine(const TQuarantine&) = delete;
    TQuarantine& operator=(const TQuarantine&) = delete;
    // $XDG_DATA_HOME/virotrap/quarantine, or ~/.local/share/virotrap/quarantine.
    static std::string DefaultFolder();
    const std::string& Folder() const { return folder_; }
    // The language of the reasons a move, restore or delete fails with.
    void SetTexts(const TReportTexts& texts) { texts_ = &texts; }
    // Set when the program is to end: a long hash or copy stops early, the
    // file left in its place.
    void SetStop(const std::atomic<bool>& stop) { stop_ = &stop; }

    // Opens the store (making it when create is set and it is missing) and
    // holds it until this object goes; what kills left half done is put right
    // first. Every call below opens it itself when needed.
    bool Open(bool create, std::string& reason);
    // The open store's device and inode (false while it is not open).
    bool Identity(uint64_t& device, uint64_t& inode) const;

    // Moves the scanned file (still the one the walker opened) into the store.
    bool Move(const TScanFile& file, const std::string& finding, std::string& id, std::string& reason);
    // The files in the store, oldest first.
    std::vector<TQuarantineRecord> List(std::string& reason);
    // Puts a file back where it was, never over an existing file, never
    // through a link or another user's folder, never making a folder.
    bool Restore(const std::string& id, std::string& path, std::string& reason);
    // Removes an entry for good: its data first, then its record (path: the
    // file's original place, for the caller's message).
    bool Delete(const std::string& id, std::string& path, std::string& reason);

    // Held through each step of a move and restore that must not be cut short;
    // the signal path waits for it a moment before the program ends.
    static std::timed_mutex& MoveLock();

private:
    void Repair();
    bool CopyInto(int from, uint64_t size, int to, std::string& sha);
    bool MoveByCopy(const TScanFile& file, TQuarantineRecord& record, const std::string& id, std::string& reason);
    bool RestoreByCopy(int data, const TQuarantineRecord& record, int folder, const std::string& name,
                       std::string& reason);
    std::string folder_;
    int fd_ = -1;  // the store, held open (and locked shared) once opened
    const TReportTexts* texts_ = &ReportTexts(false);
    const std::atomic<bool>* stop_ = nullptr;
};

// The record's text and back (exposed for tests).
std::string FormatRecord(const TQuarantineRecord& record);
bool ParseRecord(const std::string& text, TQuarantineRecord& record);
