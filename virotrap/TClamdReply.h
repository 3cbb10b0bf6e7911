// The daemon's answer to one INSTREAM, read strictly: "stream: NAME FOUND",
// "stream: OK", or a text ending in " ERROR". Anything else is malformed: for
// the caller an error for that file, never a finding and never a clean result.
#pragma once
#include <string>
#include <string_view>

struct TClamdReply {
    enum TKind {
        rkClean,
        rkFound,      // Name holds the signature
        rkLimit,      // one of the daemon's limits cut the check short: Name holds
                      // the limit (its clamd.conf keyword, "MaxFileSize")
        rkTooLarge,   // the daemon's StreamMaxLength was exceeded
        rkError,      // the daemon could not scan it; Message says why
        rkMalformed,  // not a reply of this protocol; Message holds it (escaped)
    };
    TKind Kind = rkMalformed;
    std::string Name;
    std::string Message;
};

// expectedId: inside a session the reply must start with "ID: " of the request;
// 0 outside one.
TClamdReply ParseClamdReply(std::string_view reply, unsigned expectedId);

// A session's reply "ID: TEXT": the number and the text; false when it has no
// such prefix.
bool SplitClamdReplyId(std::string_view reply, unsigned& id, std::string_view& text);

// Text from the daemon made safe for a report line: control bytes escaped, cut short.
std::string ClamdPrintable(std::string_view text);
