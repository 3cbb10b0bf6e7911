// The program's version is the project's, as CMake's project() states it.
#pragma once
constexpr const char* kVirotrapVersion = VIROTRAP_VERSION;
