/*
 * Decodes a saved report into one string and cuts its lines and command line out as views, which
 * copy nothing, so the decoded text must outlive them.
 */
#include "scan/ReportText.h"
#include "platform/dos/TChildOutputDecoder.h"

std::string DecodeReport(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    TChildOutputDecoder decoder;
    auto sink = [&](TChildOutputDecoder::TKind kind, uint8_t b) {
        if (kind == TChildOutputDecoder::kTeletype) out += char(b);
        return true;
    };
    decoder.FeedRuns(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
        [&](const uint8_t* s, size_t n) {
            out.append(reinterpret_cast<const char*>(s), n);
            return true;
        },
        sink);
    decoder.Finish(sink);
    return out;
}

std::vector<std::string_view> ReportLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // Empty lines inside the text are kept: "a\n\nb\n" gives "a", "" and "b", while an empty text
    // gives no lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string_view CommandLineOf(std::string_view header, std::string_view programPath) {
    // Matching the whole path first keeps blanks inside it out of the command line; the strict
    // size test keeps the index just past it in range.
    if (!programPath.empty() && header.size() > programPath.size() &&
        header.substr(0, programPath.size()) == programPath && header[programPath.size()] == ' ')
        return header.substr(programPath.size() + 1);
    size_t blank = header.find(' ');
    return blank == std::string_view::npos ? std::string_view() : header.substr(blank + 1);
}
