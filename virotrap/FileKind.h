// Whether a file can carry code, judged by its first bytes, not by its name:
// programs (ELF, MZ/PE, Mach-O, #! scripts), archives and compressed files,
// office documents (OLE2, RTF; the newer ones are zip archives) and PDF.
#pragma once
#include <cstddef>

bool CanCarryCode(const unsigned char* head, size_t size);
// The same for an open file (reads its first bytes with pread).
bool CanCarryCode(int fd);
