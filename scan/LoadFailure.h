// Why the scanner could not be started, in a few words, for the line under
// "Error loading ...": the DOS error of the load turned into what a user can
// fix, and where.
#pragma once
#include <string>

// "Not found; the path is set in Options (Alt-O)." and the like.
std::string LoadFailureReason(int dosError);
