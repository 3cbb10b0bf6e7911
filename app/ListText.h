// Texts for the rows of the application's lists and the lines under them, in
// code page 866: host names shown, columns cut to their width.
#pragma once
#include <string>
#include <string_view>

// A host name or message (UTF-8) as it is shown: each character code page 866
// lacks, and each control character, as '?'.
std::string ShownText(std::string_view host);

// text in exactly width columns: cut at the right with "..." when longer,
// filled with blanks when shorter.
std::string FitRight(std::string_view text, int width);
// The same, cut at the left: the end of a long path stays in view.
std::string FitLeft(std::string_view text, int width);

// text in rows of width columns, a CR between them, at most rows of them: a
// longer text loses its start, marked by "...".
std::string FitRows(std::string_view text, int width, int rows);
