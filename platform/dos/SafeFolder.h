// A folder of one's own, reached by descriptors: for a program that changes the
// folder's mode and creates and removes files in it, also as root on a path
// that passes through folders other users can write.
#pragma once
#include <string>

// Opens the folder at the absolute path one name at a time, each relative to
// the descriptor of the folder before it (never by the path walked again), and
// makes each missing folder with mode 0700. A symbolic link on the way is
// followed only when the kernel's protected_symlinks rule would follow it and
// it belongs to root or to this user: the folder is to be changed, so a link
// another user made (in their own folder too) could point it at anything. The
// folder must be this user's; group and other permissions are taken from it
// through the descriptor that was checked. Its descriptor (O_RDONLY, close on
// exec), or -1 with errno.
int OpenOwnFolder(const std::string& path);
