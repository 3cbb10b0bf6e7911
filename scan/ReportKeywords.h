// The keywords of the scanner's report that pick colours, in English and in
// Russian. Russian texts are code page 866 bytes; every blank is one space.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// Rule groups, one bit each, so a set of matched groups fits in a byte.
inline constexpr uint8_t rrVersion = 0x01;
inline constexpr uint8_t rrSummary = 0x02;
inline constexpr uint8_t rrPrompt = 0x04;
inline constexpr uint8_t rrVirus = 0x08;
inline constexpr uint8_t rrDisk = 0x10;

struct TReportKeyword {
    std::string_view Text;
    uint8_t Rule;
};

inline constexpr TReportKeyword ReportKeywords[] = {
    {" Version ", rrVersion},
    {" \x82\xA5\xE0\xE1\xA8\xEF ", rrVersion},  // " Версия "
    {"Files checked", rrSummary},
    {"\x8F\xE0\xAE\xA2\xA5\xE0\xA5\xAD\xAE \xE4\xA0\xA9\xAB\xAE\xA2", rrSummary},  // "Проверено файлов"
    {"Files infected", rrSummary},
    {"\x87\xA0\xE0\xA0\xA6\xA5\xAD\xAE \xE4\xA0\xA9\xAB\xAE\xA2", rrSummary},  // "Заражено файлов"
    {"BOOTs infected", rrSummary},
    {"- \xAD\xA0\xE7\xA0\xAB\xEC\xAD\xEB\xE5 \xE1\xA5\xAA\xE2\xAE\xE0\xAE\xA2", rrSummary},  // "- начальных секторов"
    {"Bad DIR entries", rrSummary},
    {"\x91\xAB\xA5\xA4\xAE\xA2 \xA2\xA8\xE0\xE3\xE1\xAE\xA2 DIR", rrSummary},  // "Следов вирусов DIR"
    {"Files cured", rrSummary},
    {"\x88\xE1\xAF\xE0\xA0\xA2\xAB\xA5\xAD\xAE \xE4\xA0\xA9\xAB\xAE\xA2", rrSummary},  // "Исправлено файлов"
    {"DIR entries corrected", rrSummary},
    {"- \xE1\xE2\xE0\xAE\xAA \xAA\xA0\xE2\xA0\xAB\xAE\xA3\xAE\xA2", rrSummary},  // "- строк каталогов"
    {"Files deleted", rrSummary},
    {"\x91\xE2\xA5\xE0\xE2\xAE \xE4\xA0\xA9\xAB\xAE\xA2", rrSummary},  // "Стерто файлов"
    {"Check another diskette", rrPrompt},
    // "Обработать еще один диск"
    {"\x8E\xA1\xE0\xA0\xA1\xAE\xE2\xA0\xE2\xEC \xA5\xE9\xA5 \xAE\xA4\xA8\xAD \xA4\xA8\xE1\xAA", rrPrompt},
    {"Virus (", rrVirus},
    {" \xA2\xA8\xE0\xE3\xE1 (", rrVirus},  // " вирус ("
    {"Checking disk", rrDisk},
    {"\x8F\xE0\xAE\xA2\xA5\xE0\xAA\xA0 \xA4\xA8\xE1\xAA\xA0", rrDisk},  // "Проверка диска"
};

// The scanner's current line keeps at most this many characters for matching.
inline constexpr std::size_t ReportLineMax = 80;
