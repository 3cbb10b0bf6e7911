// The engine behind virotrap's workers: libclamav in-process, or clamd daemons.
// One engine is loaded once; each worker thread opens a session of its own and
// scans open files through it, so an engine keeps per-worker state (a daemon
// connection, say) in the session and shares the rest.
#pragma once
#include <unistd.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What one engine made of one file.
struct TVerdict {
    enum TKind {
        vkClean,       // checked, nothing found
        vkFound,       // a signature matched: Name holds it
        vkHeuristic,   // a heuristic ("damaged") finding: Name holds it
        vkNotChecked,  // no engine could check it (Reason says why); never clean
        vkNotWhole,    // nothing found in what was checked, but a limit cut the
                       // check short: Reason names the limit; never clean
        vkError,       // the file could not be read, or the engine failed on it
                       // (Reason says why): a read error, never clean
    };
    TKind Kind = vkNotChecked;
    std::string Name;
    std::string Reason;
    // Counted, but without a line of its own: one line said it for all such
    // files (no daemon left to check them).
    bool Quiet = false;
};

// libclamav names its heuristic ("damaged") findings "Heuristics.*", in-process
// and in clamd alike.
inline bool IsHeuristicName(const std::string& name) { return name.rfind("Heuristics.", 0) == 0; }
// Its alert that a limit cut the check short ("Heuristics.Limits.Exceeded.
// MaxFileSize" ...) is no finding: the verdict is vkNotWhole.
inline bool IsLimitName(const std::string& name) { return name.rfind("Heuristics.Limits.Exceeded.", 0) == 0; }

// A folder held open by its descriptor (O_DIRECTORY, never through a link),
// shared by the walker and the files in flight from it; closed by its last holder.
struct TFolderFd {
    explicit TFolderFd(int fd) : Fd(fd) {}
    ~TFolderFd() {
        if (Fd >= 0) close(Fd);
    }
    TFolderFd(const TFolderFd&) = delete;
    TFolderFd& operator=(const TFolderFd&) = delete;
    const int Fd;
};

// What the walker hands to a session: an open regular file and its names. The
// walk lists files only (Fd -1): the worker opens each, as TWalker::Open does.
struct TScanFile {
    int Fd = -1;           // open read-only, O_NOFOLLOW; the session only reads it
    uint64_t Size = 0;     // at the open: what is scanned, hashed and copied
    std::string HostPath;  // for messages and the quarantine's record
    uint64_t Device = 0;   // the file's identity when it was opened, so that
    uint64_t Inode = 0;    // a later move can tell it is still the same file
    // The folder the file was opened in and its name there: a move acts
    // relative to them, never through HostPath walked again.
    std::shared_ptr<const TFolderFd> Folder;
    std::string Name;
    bool Named = false;  // the user named this file: checked whatever its kind
    // Listed, not open yet: the file system it must lie on (a drive's walk
    // stays on its own), 0 for any.
    uint64_t OnlyDevice = 0;
};

class TEngineSession {
public:
    virtual ~TEngineSession() = default;
    virtual TVerdict Scan(const TScanFile& file) = 0;
    // Several files, each verdict in turn: one by one, unless the engine can
    // take them at once.
    virtual std::vector<TVerdict> ScanAll(const std::vector<const TScanFile*>& files) {
        std::vector<TVerdict> verdicts;
        for (const TScanFile* file : files) verdicts.push_back(Scan(*file));
        return verdicts;
    }
};

class TEngine {
public:
    virtual ~TEngine() = default;
    // The banner's engine line: which engine, its version, signatures and their date.
    virtual std::string Describe() const = 0;
    // How many sessions may usefully run at once.
    virtual unsigned Concurrency() const = 0;
    // A session for one worker thread; null when none can be had (Reason set).
    virtual std::unique_ptr<TEngineSession> OpenSession(std::string& reason) = 0;
    // When the signatures were published (seconds since the epoch); 0 when unknown.
    virtual int64_t DatabaseTime() const { return 0; }
    // The program ends once the engine is gone: the memory of its signatures
    // is left to the system to take back, which is quicker than freeing them
    // piece by piece (a fifth of their loading time).
    virtual void LeaveToExit() {}
};
