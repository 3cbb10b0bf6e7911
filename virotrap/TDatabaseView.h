// A signature database path (a file or a folder) as libclamav is to load it:
// every file in it checked to be a regular file through a descriptor opened
// without blocking, and reached by the loader through links (to those very
// descriptors) in a folder of our own, so that a FIFO, a device or a link to
// one in a database folder is never opened, and no entry can be swapped for
// one between the check and the load.
#pragma once
#include <string>
#include <vector>

class TDatabaseView {
public:
    TDatabaseView() = default;
    ~TDatabaseView();
    TDatabaseView(const TDatabaseView&) = delete;
    TDatabaseView& operator=(const TDatabaseView&) = delete;

    // Checks path and, for a folder, its entries; the links go into a new
    // folder at shadow. False with errno's reason when path itself cannot be
    // opened (error) or is neither a file nor a folder (EINVAL).
    bool Open(const std::string& path, const std::string& shadow, int& error);
    // What cl_load is given: the view, or path itself where /proc is missing.
    const std::string& LoadPath() const { return loadPath_; }
    // The loader's name of a file in the view turned back into the real one.
    std::string RealName(const std::string& text) const;

    // Entries of a folder that are no regular file (a FIFO, a device, a socket,
    // a link to one), left out.
    std::vector<std::string> Skipped;
    // The first regular entry that cannot be read, and why (errno).
    std::string Unreadable;
    int UnreadableError = 0;

private:
    bool Link(int fd, const std::string& name);

    std::string path_, shadow_, loadPath_;
    std::vector<int> fds_;
    bool folder_ = false;
};
