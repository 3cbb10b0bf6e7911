#pragma once
constexpr const char* kVirotrapVersion = "1.0";
