// The walk over a target: iterative (an explicit stack, so no tree is too deep
// for it), by directory descriptors, following no symbolic link, opening regular
// files only and, for drive targets, staying on the target's file system. What
// it meets goes to a sink: open files, folders (for progress) and problems.
//
// Another user may change the tree while it is walked: every name is opened
// relative to the descriptor of the folder it was listed in; each folder is
// entered once (by device and inode), so folders moved about make the walk
// neither endless nor count a file twice; and at most kOpenFolders folders are
// held open, however deep the tree: a folder closed on the way down is opened
// again from its child or from the root, by name, and must be the folder it was.
//
// The user's exclusions are decided on the walk's own names, before anything
// is opened: an excluded folder is never entered, an excluded file never opened.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "virotrap/TEngine.h"

class TExclusions;

class TWalkSink {
public:
    virtual ~TWalkSink() = default;
    // A file listed (Fd -1, to be opened with TWalker::Open), or the root
    // itself opened; the sink owns file.Fd from here.
    virtual void File(TScanFile&& file) = 0;
    virtual void Folder(const std::string& hostPath) = 0;
    // error is an errno; ESTALE: a folder moved away while it was walked, and
    // what it still held was not reached.
    virtual void Problem(const std::string& hostPath, int error) = 0;
    // The root itself was left out by the exclusions.
    virtual void Excluded(const std::string& /*hostPath*/) {}
};

// A folder's identity: device and inode.
using TFolderId = std::pair<uint64_t, uint64_t>;
using TFolderSet = std::set<TFolderId>;

class TWalker {
public:
    static constexpr size_t kOpenFolders = 64;

    // entered: the folders not to enter (the program's own); the walk adds
    // each folder it enters. exclusions: the files and folders the user leaves out.
    TWalker(bool oneFileSystem, const std::atomic<bool>& stop, TFolderSet& entered,
            const TExclusions* exclusions = nullptr)
        : oneFileSystem_(oneFileSystem), stop_(stop), entered_(entered), exclusions_(exclusions) {}
    TWalker(bool oneFileSystem, const std::atomic<bool>& stop) : TWalker(oneFileSystem, stop, own_) {}
    // Walks root (a folder or a single file; a link named as the root is followed).
    void Walk(const std::string& root, TWalkSink& sink);
    // Opens a file the walk listed, relative to its folder, if it is a regular
    // file now and on the file system it must lie on: 0 with its descriptor,
    // size and identity set (an empty file is not opened: Fd stays -1); -1
    // when it is to be passed by without a word (gone, replaced by a link or a
    // FIFO, on another file system); else the errno to report. Any thread may
    // open the files of a walk, each once.
    static int Open(TScanFile& file);

private:
    struct TFrame;
    void WalkFolder(int fd, const std::string& path, TWalkSink& sink);
    void Enter(std::vector<TFrame>& stack, int fd, const TFolderId& id, std::string path, std::string name,
               TWalkSink& sink);
    bool Reopen(std::vector<TFrame>& stack, int child, TWalkSink& sink);
    bool Take(TFrame& frame, std::string& name, unsigned char& type, TWalkSink& sink);
    bool Excluded(const std::string& path, bool folder) const;
    void Close(TFrame& frame, TWalkSink& sink);

    bool oneFileSystem_;
    const std::atomic<bool>& stop_;
    TFolderSet own_;
    TFolderSet& entered_;
    const TExclusions* exclusions_;
    uint64_t device_ = 0;  // the target's file system
};
