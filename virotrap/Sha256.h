// SHA-256 of an open file's contents (libclamav's hash), as 64 hex digits.
#pragma once
#include <string>

// Empty when the file cannot be read to its end.
std::string FileSha256(int fd);
