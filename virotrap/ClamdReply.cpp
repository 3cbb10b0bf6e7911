/*
 * Turns a daemon's reply into a clean, found, too large, error or malformed result.
 * ParseClamdReply strips the session's ID, then tests for an error before it requires the stream
 * prefix. Whatever matches no known form exactly is malformed, so an odd reply never counts as
 * clean.
 */
#include "virotrap/ClamdReply.h"

#include <cstdio>

namespace {

bool HasControl(std::string_view text) {
    // The unsigned type matters: as negative chars, bytes from 0x80 up would pass for control
    // characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

TClamdReply Malformed(std::string_view reply) {
    TClamdReply result;
    result.Kind = TClamdReply::rkMalformed;
    result.Message = ClamdPrintable(reply);
    return result;
}

}  // namespace

std::string ClamdPrintable(std::string_view text) {
    constexpr size_t kMax = 120;
    std::string out;
    for (unsigned char c : text) {
        // Checked before each byte, so an escape begun at 119 characters ends at 123 and the dots
        // make 126.
        if (out.size() >= kMax) {
            out += "...";
            break;
        }
        if (c < 0x20 || c == 0x7f || c >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

TClamdReply ParseClamdReply(std::string_view reply, unsigned expectedId) {
    std::string_view rest = reply;
    if (expectedId != 0) {
        // With ID 7, "7: stream: X FOUND" loses "7: " here and "stream: " further down, which
        // leaves "X" as the name.
        std::string prefix = std::to_string(expectedId) + ": ";
        if (rest.substr(0, prefix.size()) != prefix) return Malformed(reply);
        rest.remove_prefix(prefix.size());
    }
    if (HasControl(rest)) return Malformed(reply);
    TClamdReply result;
    if (EndsWith(rest, " ERROR")) {
        std::string_view message = rest.substr(0, rest.size() - 6);
        if (message.empty()) return Malformed(reply);
        // The size limit is told apart from other errors because the caller may then offer the
        // file to another daemon.
        result.Kind = message.find("size limit exceeded") != std::string_view::npos ? TClamdReply::rkTooLarge
                                                                                    : TClamdReply::rkError;
        if (message.substr(0, 8) == "stream: ") message.remove_prefix(8);
        result.Message = ClamdPrintable(message);
        return result;
    }
    constexpr std::string_view kStream = "stream: ";
    if (rest.substr(0, kStream.size()) != kStream) return Malformed(reply);
    rest.remove_prefix(kStream.size());
    if (rest == "OK") {
        result.Kind = TClamdReply::rkClean;
        return result;
    }
    if (EndsWith(rest, " FOUND")) {
        std::string_view name = rest.substr(0, rest.size() - 6);
        if (name.empty() || name.front() == ' ' || name.back() == ' ') return Malformed(reply);
        result.Kind = TClamdReply::rkFound;
        result.Name = std::string(name);
        return result;
    }
    return Malformed(reply);
}
