// The program's own arguments, in the GNU way: --help and --version print and
// end the program; any other argument is refused with a hint; none starts the
// front end.
#pragma once
#include <cstdio>

// What the arguments ask for: -1 when the front end is to start, otherwise the
// exit code of a program that has already printed its answer (0 for --help and
// --version on out, 2 for a bad argument, one line on err).
int HandleArguments(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
