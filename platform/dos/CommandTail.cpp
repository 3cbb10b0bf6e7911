/*
 * Scans a command tail once into words, and quotes a single word for the opposite trip. The
 * splitter halves the backslashes that the quoting doubles, so both must change together.
 */
#include "platform/dos/CommandTail.h"

std::vector<std::string> SplitCommandTail(const std::string& tail) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < tail.size() && tail[i] != '\r'; ++i) {
        char c = tail[i];
        if (c == '\0' || (!quoted && (c == ' ' || c == '\t'))) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        // Kept apart from the text itself, so that a bare "" still yields an empty word.
        inWord = true;
        if (c == '\\') {
            // Backslashes are literal unless a quote follows: then each pair
            // is one backslash, and an odd one out makes the quote literal.
            size_t n = 0;
            while (i + n < tail.size() && tail[i + n] == '\\') ++n;
            bool quoteNext = i + n < tail.size() && tail[i + n] == '"';
            word.append(quoteNext ? n / 2 : n, '\\');
            i += n - 1;
            // With three backslashes and a quote, one backslash is kept, then the quote, which is
            // stepped over so it cannot toggle grouping.
            if (quoteNext && n % 2 == 1) {
                word += '"';
                ++i;
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::string QuoteCommandWord(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : word) {
        if (c == '"') quoted.append(backslashes + 1, '\\');
        backslashes = c == '\\' ? backslashes + 1 : 0;
        quoted += c;
    }
    // A trailing run is doubled too, 1 becoming 2, or the closing quote would be read as literal.
    quoted.append(backslashes, '\\');
    return quoted + '"';
}
