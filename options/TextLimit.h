// The longest text the system keeps anywhere: a setting, a typed path, the
// scanner's path and its command line. An input line holds this many
// characters, and the configuration file stores each text as a length byte and
// this many character bytes.
#pragma once
#include <cstddef>

constexpr size_t kMaxTextLength = 79;
