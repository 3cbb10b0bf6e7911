// A folder of one's own, reached by descriptors: for a program that changes the
// folder's mode and creates and removes files in it, or reads what such a
// program wrote there, also as root on a path that passes through folders
// other users can write.
#pragma once
#include <string>

// What the folder is opened for: to write in it (missing folders are made and
// its mode is made private), or to read it alone (nothing is made or changed:
// a missing folder is ENOENT, its mode stays as it is).
enum class TFolderUse { Write, Read };

// Opens the folder at the absolute path one name at a time, each relative to
// the descriptor of the folder before it (never by the path walked again); to
// write, each missing folder is made with mode 0700. A symbolic link on the way
// is followed only when the kernel's protected_symlinks rule would follow it
// and it belongs to root or to this user: a link another user made (in their
// own folder too) could point it at anything. The folder must be this user's
// (EACCES otherwise); to write, group and other permissions are taken from it
// through the descriptor that was checked. Its descriptor (O_RDONLY, close on
// exec), or -1 with errno.
int OpenOwnFolder(const std::string& path, TFolderUse use = TFolderUse::Write);
