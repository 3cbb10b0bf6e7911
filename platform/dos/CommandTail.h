// A DOS program's command tail split into the words of its argv.
#pragma once
#include <string>
#include <vector>

// The command tail as a DOS program's C start-up code split it: words separated
// by blanks and tabs (a NUL separates too, as it cannot be part of an argument);
// a pair of double quotes groups blanks into one word and is removed; a
// backslash before a quote keeps the quote (two backslashes before it are one,
// and the quote groups). A carriage return ends the tail; every other
// character is literal.
std::vector<std::string> SplitCommandTail(const std::string& tail);

// The word as the command tail must hold it to split back into that one word:
// as it is when it has no blank, tab or quote; otherwise in quotes, a quote
// inside as \" and the backslashes before a quote doubled.
std::string QuoteCommandWord(const std::string& word);
