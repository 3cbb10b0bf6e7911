/*
 * Turns one reply of the daemon into a verdict kind by matching it against the few accepted forms,
 * with malformed as the outcome for whatever is left over. ParseClamdReply checks the id first,
 * then control bytes, then the ending, so later steps can rely on the earlier ones. Text meant for
 * messages passes through ClamdPrintable, while signature names are kept as they came.
 */
#include "virotrap/TClamdReply.h"

#include <cstdio>

namespace {

bool HasControl(std::string_view text) {
    // Unsigned, because as a negative char a byte from 0x80 up would compare below 0x20.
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
        // Checked before each byte, so an escape may run past the limit: at most 123 characters,
        // plus the dots. Exactly 120 plain characters stay uncut.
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

bool SplitClamdReplyId(std::string_view reply, unsigned& id, std::string_view& text) {
    size_t digits = 0;
    unsigned value = 0;
    // Nine digits fit an unsigned of 32 bits. With a tenth, the ": " is not found and the prefix
    // is refused.
    while (digits < reply.size() && digits < 9 && reply[digits] >= '0' && reply[digits] <= '9')
        value = value * 10 + unsigned(reply[digits++] - '0');
    if (digits == 0 || reply.substr(digits, 2) != ": ") return false;
    id = value;
    text = reply.substr(digits + 2);
    return true;
}

TClamdReply ParseClamdReply(std::string_view reply, unsigned expectedId) {
    std::string_view rest = reply;
    if (expectedId != 0) {
        unsigned id = 0;
        // The leading zero is refused separately, since "07: " would otherwise pass as request 7.
        // reply[0] exists here because a digit was found.
        if (!SplitClamdReplyId(reply, id, rest) || id != expectedId || reply[0] == '0') return Malformed(reply);
    }
    if (HasControl(rest)) return Malformed(reply);
    TClamdReply result;
    // Tested before the "stream: " prefix, which an error reply may lack, as in "INSTREAM size
    // limit exceeded. ERROR".
    if (EndsWith(rest, " ERROR")) {
        std::string_view message = rest.substr(0, rest.size() - 6);
        if (message.empty()) return Malformed(reply);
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
        // With AlertExceedsMax the daemon names a limit it hit as a finding.
        constexpr std::string_view kLimit = "Heuristics.Limits.Exceeded.";
        // "Heuristics.Limits.Exceeded.MaxFileSize" gives the limit "MaxFileSize"; the bare prefix
        // names no limit and is reported as a finding.
        if (name.substr(0, kLimit.size()) == kLimit && name.size() > kLimit.size()) {
            result.Kind = TClamdReply::rkLimit;
            result.Name = std::string(name.substr(kLimit.size()));
            return result;
        }
        result.Kind = TClamdReply::rkFound;
        result.Name = std::string(name);
        return result;
    }
    return Malformed(reply);
}
