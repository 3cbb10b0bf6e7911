/*
 * Moves the settings between the caller's fields and the file, both ways in the same order, which
 * is what fixes each field's offset. Loading touches no field until the signature has matched, so
 * defaults set beforehand survive a foreign file.
 */
#include "options/ConfigFile.h"
#include <cstring>
#include "platform/dos/TBufStream.h"

static_assert(kConfigFileSize == 214);

namespace {

// Builds the number byte by byte, so the file reads alike on any host byte order: 11 00 00 00
// gives 0x11.
void ReadValue(TBufStream& s, uint32_t& value) {
    uint8_t b[4];
    s.Read(b, sizeof b);
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void WriteValue(TBufStream& s, uint32_t value) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    s.Write(b, sizeof b);
}

// An input line holds at most 79 characters; a longer length byte from the file
// is cut, and the bytes behind it stay unused in the buffer.
void ReadText(TBufStream& s, uint8_t* text) {
    s.Read(text, kConfigTextSize);
    if (text[0] > kMaxTextLength) text[0] = uint8_t(kMaxTextLength);
}

}  // namespace

void LoadConfig(const char* fileName, const TConfigFields& fields) {
    TBufStream s(fileName, stOpenRead, 512);
    char header[ConfigSignature.size()];
    s.Read(header, sizeof header);
    if (s.Status == stOk && std::memcmp(header, ConfigSignature.data(), sizeof header) == 0) {
        ReadValue(s, fields.GeneralOptions);
        ReadValue(s, fields.EnvironmentOptions);
        ReadText(s, fields.AdditionalOptions);
        ReadText(s, fields.ScannerPath);
    }
    s.Close();
}

void SaveConfig(const char* fileName, const TConfigFields& fields) {
    TBufStream s(fileName, stReplace, 512);
    s.Write(ConfigSignature.data(), ConfigSignature.size());
    WriteValue(s, fields.GeneralOptions);
    WriteValue(s, fields.EnvironmentOptions);
    // Both texts go out at full size whatever their length byte says, since the second must start
    // at offset 134.
    s.Write(fields.AdditionalOptions, kConfigTextSize);
    s.Write(fields.ScannerPath, kConfigTextSize);
    s.Close();
}
