// The configuration file: 214 bytes of fixed layout, read straight into the
// options dialog's controls and written straight from them.
//
//   0   46  signature: the 45 characters of ConfigSignature and a TAB
//   46   4  switch set, little-endian
//   50   4  environment options, little-endian
//   54  80  additional options: length byte, 79 character bytes
//   134 80  scanner path: length byte, 79 character bytes
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include "options/TextLimit.h"

constexpr std::string_view ConfigSignature = "Virotrap Environment 1.30 Configuration File.\t";
constexpr size_t kConfigTextSize = 1 + kMaxTextLength;  // a length byte and the characters
constexpr size_t kConfigFileSize = ConfigSignature.size() + 4 + 4 + 2 * kConfigTextSize;

// Where the four settings live: the check boxes' values and the input lines'
// text buffers, each kConfigTextSize bytes.
struct TConfigFields {
    uint32_t& GeneralOptions;
    uint32_t& EnvironmentOptions;
    uint8_t* AdditionalOptions;
    uint8_t* ScannerPath;
};

// Reads the file into the fields if its signature is right. A field in which the
// file ends, and every later one, becomes all zeros; a length byte above 79 is
// cut to 79. A missing, short or foreign file leaves the fields as they were.
void LoadConfig(const char* fileName, const TConfigFields& fields);

// Writes the fields to the file. A new version is written beside the file and
// takes its place only when it is complete, so a failure leaves the old file
// whole; a file that may not be written is left alone. Failures are silent.
void SaveConfig(const char* fileName, const TConfigFields& fields);
