// Host names as the report shows them: valid UTF-8 as it is, every other byte
// and every control character as \xNN, so that a name can neither garble the
// line nor smuggle a terminal control sequence into the report.
#pragma once
#include <string>

std::string DisplayText(const std::string& bytes);
// The first `columns` characters of UTF-8 text (a character is a code point).
std::string FirstColumns(const std::string& text, size_t columns);
// The last `columns` characters.
std::string LastColumns(const std::string& text, size_t columns);
size_t Columns(const std::string& text);
