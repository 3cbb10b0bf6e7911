// The walk over a target: iterative (an explicit stack, so no tree is too deep
// for it), by directory descriptors, following no symbolic link, opening regular
// files only and, for drive targets, staying on the target's file system. What
// it meets goes to a sink: open files, folders (for progress) and problems.
#pragma once
#include <atomic>
#include <string>
#include "virotrap/Engine.h"

class TWalkSink {
public:
    virtual ~TWalkSink() = default;
    virtual void File(TScanFile&& file) = 0;  // the sink owns file.Fd from here
    virtual void Folder(const std::string& hostPath) = 0;
    virtual void Problem(const std::string& hostPath, int error) = 0;  // errno
};

class TWalker {
public:
    TWalker(bool oneFileSystem, const std::atomic<bool>& stop) : oneFileSystem_(oneFileSystem), stop_(stop) {}
    // Walks root (a folder or a single file; a link named as the root is followed).
    void Walk(const std::string& root, TWalkSink& sink);

private:
    bool oneFileSystem_;
    const std::atomic<bool>& stop_;
};
