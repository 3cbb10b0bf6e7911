// The rules for replacing a file that may belong to someone else: which file a
// name leads to, whether it may be replaced, and who owns the new version.
#pragma once
#include <string>
#include <sys/stat.h>

namespace safefilewrite {

// The folder part of a path, with its trailing slash ("" for a bare name).
std::string DirPart(const std::string& path);

// The kernel's protected_symlinks rule for the link (its lstat) that lies in
// folder (its stat): a link in a sticky, world-writable folder is followed only
// when it is ours or the folder's owner's.
bool MayFollowLink(const struct stat& link, const struct stat& folder);

// Follows symbolic links from path to the file they finally lead to (which need
// not exist), as the kernel's protected_symlinks rule follows them: a link in a
// sticky, world-writable folder only when the link is ours or the folder's
// owner's. False with errno: EACCES for a link planted there by someone else,
// ELOOP for a loop or a chain too long to follow.
bool ResolveTarget(std::string& path);

// Whether the existing file old (at path) may be replaced: a regular file with
// a write permission bit (a read-only file stays as it is, also for root) that
// we may write. 0, or the errno that says why not.
int CheckReplaceable(const std::string& path, const struct stat& old);

// Gives fd, the new version of old, old's permissions, owner and group. False
// (with errno) when they cannot be kept; the new version must not replace old then.
bool KeepOwnership(int fd, const struct stat& old);

}  // namespace safefilewrite
