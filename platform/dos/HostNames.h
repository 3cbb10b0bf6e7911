// Names and arguments between the texts inside and the host. Texts are code
// page 866 bytes; the host's names and arguments are UTF-8. ASCII is the same
// in both, so separators, drive letters and switches pass unchanged.
#pragma once
#include <string>
#include <string_view>
#include "platform/screen/CodePage866.h"

// What a host character that code page 866 lacks shows as.
constexpr char kNameReplacement = kCp866Replacement;

// A host name (UTF-8) as a text: each character code page 866 has becomes its
// byte, every other one (and every byte that is not UTF-8) the replacement.
// A text that lost characters so is remembered with its host bytes, so that
// TextToHost gives that name back and never a different one.
std::string HostToText(std::string_view host);

// A text as the host's UTF-8, each code page 866 byte as its character. A text
// that is, or begins with a folder of, a name HostToText remembered gets that
// name's original bytes. False (host empty) when the text stands for two or
// more host names that look alike, which no choice could tell apart.
bool TextToHost(std::string_view text, std::string& host);
