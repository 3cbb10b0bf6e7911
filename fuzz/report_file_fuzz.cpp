// The report file on any scanner output, in any split, with its limit lowered:
// the file is UTF-8, holds no control byte but TAB and LF, stays within the
// limit, and ends with the line that says so once the limit was reached.
#include <stdlib.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "platform/dos/TChildOutputDecoder.h"
#include "scan/TReportFile.h"

namespace {
// A folder of the run's own under TMPDIR, removed at the end.
const std::string& Folder() {
    static const std::string folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vtreport-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        static std::string made = tmpl;
        std::atexit([] { std::filesystem::remove_all(made); });
        return tmpl + "/reports";
    }();
    return folder;
}

bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        uint8_t b = uint8_t(s[i]);
        size_t n = b < 0x80                  ? 1
                   : (b >= 0xC2 && b < 0xE0) ? 2
                   : (b >= 0xE0 && b < 0xF0) ? 3
                   : (b >= 0xF0 && b < 0xF5) ? 4
                                             : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        if (b < 0x20 && b != '\t' && b != '\n') return false;
        i += n;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TReportFile file;
    file.FileLimit = 2048 + (size ? data[0] % 8 : 0) * 512;
    if (!file.Open(Folder(), 0)) std::abort();
    TChildOutputDecoder decoder;
    size_t piece = size ? 1 + data[size - 1] % 29 : 1;
    for (size_t i = 0; i < size; i += piece) {
        size_t n = size - i < piece ? size - i : piece;
        decoder.FeedRuns(
            data + i, n,
            [&](const uint8_t* s, size_t len) {
                file.Text(s, len);
                return true;
            },
            [&](TChildOutputDecoder::TKind kind, uint8_t, char32_t ch) {
                if (kind == TChildOutputDecoder::kTeletype) file.Char(ch);
                return true;
            });
        if (i % 7 == 0) file.Sync();
    }
    file.OwnLineEnd();
    file.Own("Aborted.");
    file.OwnLineEnd();
    file.Close();
    std::ifstream in(file.Path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(file.Path());
    if (!ValidUtf8(text) || text.size() > file.FileLimit) std::abort();
    if (text.size() < 10 || text.compare(text.size() - 10, 10, "\nAborted.\n") != 0) std::abort();
    return 0;
}
