// The folder libclamav keeps its temporary files in, one for the process and
// shared by its engines (the signatures' and the file typing's). libclamav makes
// and removes a folder of its own there for every file it scans: on a memory
// file system that costs a few microseconds, on a journalled disk hundreds, so
// the folder lies on one (the $TMPDIR itself, else /dev/shm) when it has room
// for what the workers may unpack at once, else under $TMPDIR.
//
// Each worker thread works in a folder of its own inside it, its current
// folder (threads can have their own), and the engines are told "." while the
// workers scan: their per-scan folders then never queue on one folder's lock.
// Where a thread cannot have a current folder of its own, all share this one.
//
// Removed with everything in it when the last holder lets it go, and on a signal
// (it is a TTempFolder). Folders of processes killed before they could remove
// theirs are removed at the next start.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "virotrap/TTempFolder.h"

class TWorkFolder {
public:
    // The process's folder, made by the first caller: on a memory file system
    // when it has room bytes free. Null (errno set) when it cannot be made.
    static std::shared_ptr<TWorkFolder> Acquire(uint64_t room);
    // The folder there is now, if any.
    static std::shared_ptr<TWorkFolder> Current();
    ~TWorkFolder();
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;

    // Its absolute path: what the engines are given while they load.
    const std::string& Path() const { return temp_.Path(); }
    // What the engines are given once loaded, for the workers' scans: "." (each
    // worker's own folder) or Path().
    const char* ScanFolder() const { return ownFolders_ ? "." : Path().c_str(); }
    bool OnMemory() const { return onMemory_; }
    // In a worker thread, before its first scan: makes the folder of worker
    // index its current folder. False (errno set) when it cannot: the thread
    // must not scan, as the engines would write in the program's current folder.
    bool Enter(unsigned index) const;
    // Whether the calling thread may scan: it entered a folder of its own, or
    // the threads share this one.
    bool Ready() const;

private:
    TWorkFolder() = default;
    TTempFolder temp_;
    bool ownFolders_ = false;
    bool onMemory_ = false;
};
