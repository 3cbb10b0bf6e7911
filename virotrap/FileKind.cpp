/*
 * Compares a file's first bytes with a table of signatures, each at a fixed offset, then searches
 * them for a PDF header; the descriptor form fills a buffer and hands it to the buffer form.
 */
#include "virotrap/FileKind.h"
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {
constexpr size_t kHead = 1024;  // PDF allows its header anywhere in the first KiB

struct TMagic {
    size_t Offset;
    std::string_view Bytes;
};

using namespace std::string_view_literals;
// The sv suffix counts an embedded NUL, as in the xz entry. "\x7f" and "\xfd" stand apart because
// a hex escape would swallow the hex digit after it.
const TMagic magics[] = {
    {0,
     "\x7f"
     "ELF"sv},
    {0, "MZ"sv},
    {0, "ZM"sv},
    {0, "#!"sv},
    {0, "\xfe\xed\xfa\xce"sv},
    {0, "\xfe\xed\xfa\xcf"sv},
    {0, "\xce\xfa\xed\xfe"sv},
    {0, "\xcf\xfa\xed\xfe"sv},
    {0, "\xca\xfe\xba\xbe"sv},
    {0, "PK\x03\x04"sv},
    {0, "PK\x05\x06"sv},
    {0, "PK\x07\x08"sv},
    {0, "Rar!\x1a\x07"sv},
    {0, "7z\xbc\xaf\x27\x1c"sv},
    {0, "\x1f\x8b"sv},
    {0, "BZh"sv},
    {0,
     "\xfd"
     "7zXZ\0"sv},
    {0, "MSCF"sv},
    {0, "ISc("sv},
    {0, "\x60\xea"sv},
    {2, "-lh"sv},
    {257, "ustar"sv},
    {0, "!<arch>\n"sv},
    {0, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv},
    {0, "{\\rt"sv},
    {0, "dex\n"sv},
    {0, "FWS"sv},
    {0, "CWS"sv},
    {0, "ZWS"sv},
    {0, "\xed\xab\xee\xdb"sv},
    {0, "\x28\xb5\x2f\xfd"sv},
};
}  // namespace

bool CanCarryCode(const unsigned char* head, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(head), size);
    // The size test comes first, since substr throws for an offset past the end: "ustar" needs 257
    // + 5 = 262 bytes.
    for (const auto& m : magics)
        if (size >= m.Offset + m.Bytes.size() && text.substr(m.Offset, m.Bytes.size()) == m.Bytes) return true;
    return text.find("%PDF-") != std::string_view::npos;
}

bool CanCarryCode(int fd) {
    unsigned char head[kHead];
    ssize_t n;
    do n = pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    return n > 0 && CanCarryCode(head, size_t(n));
}
