// An absolute path's folders opened one at a time from the root, each relative
// to the descriptor of the one before, so that what a name leads to is decided
// once, by the folder it is in: no path is walked again later, and another
// user's link or folder on the way is caught where it lies.
#pragma once
#include <sys/types.h>
#include <string>
#include <vector>

struct TFolderPathRule {
    // A link on the way: refused, or followed only when it is root's or the
    // caller's and the kernel's protected_symlinks rule would follow it (as
    // the front end reaches its own folders).
    bool FollowLinks = false;
    // Whom each folder on the way may belong to; empty: anyone.
    std::vector<uid_t> Owners;
};

struct TFolderPath {
    enum TOutcome { fpOpen, fpLink, fpOwner, fpError };
    TOutcome Outcome = fpError;
    int Fd = -1;        // fpOpen: the last folder (O_PATH); the caller closes it
    std::string Where;  // otherwise: the path up to the name that failed
    int Error = 0;      // fpError: errno
};

TFolderPath OpenFolderPath(const std::string& path, const TFolderPathRule& rule);
