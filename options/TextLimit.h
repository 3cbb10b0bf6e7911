// The limits of the texts the system keeps. A stored field (the configuration
// file's two texts, and so the Options dialog's two input lines) holds at most
// kMaxTextLength characters: the file keeps each as a length byte and this many
// character bytes. What reaches the scanner (a typed path, the command line, the
// batch file's line) is never cut to it; a typed path takes up to kMaxPathLength.
#pragma once
#include <limits.h>
#include <cstddef>

constexpr size_t kMaxTextLength = 79;
constexpr size_t kMaxPathLength = PATH_MAX;
