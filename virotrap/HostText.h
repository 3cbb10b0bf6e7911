// Host names as the report shows them: valid UTF-8 as it is, every other byte,
// every control character and every invisible character that reorders or hides
// text (bidirectional and zero-width controls) as \xNN of each byte, so that a
// name can neither garble the line nor smuggle a terminal control sequence or a
// disguised name into the report.
#pragma once
#include <string>

std::string DisplayText(const std::string& bytes);

// Widths in terminal columns, as a UTF-8 terminal shows the text: wide
// characters (CJK and the like) take two, combining marks none; a byte that is
// no valid UTF-8 counts one.
size_t Columns(const std::string& text);
// The longest start of text that takes at most `columns` columns.
std::string FirstColumns(const std::string& text, size_t columns);
// The longest end of text that takes at most `columns` columns; a cut never
// leaves a combining mark at its start.
std::string LastColumns(const std::string& text, size_t columns);
