// Arbitrary bytes as a daemon's reply (and as a /c: address, a VERSION reply and
// virotrap's settings file): the reader never takes anything but the protocol's
// own forms for a result, and what it keeps for the report holds no control bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include "virotrap/TClamdAddress.h"
#include "virotrap/TClamdEngine.h"
#include "virotrap/TClamdReply.h"
#include "virotrap/TVirotrapConfig.h"

namespace {

bool Printable(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    unsigned id = data[0] % 4;
    std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);
    TClamdReply r = ParseClamdReply(reply, id);
    if (!Printable(r.Message)) abort();
    if (r.Kind == TClamdReply::rkFound &&
        (r.Name.empty() || !Printable(r.Name) || reply.find(" FOUND") == std::string_view::npos))
        abort();
    if (r.Kind == TClamdReply::rkLimit && (r.Name.empty() || !Printable(r.Name))) abort();
    if (r.Kind == TClamdReply::rkClean && reply != (id ? std::to_string(id) + ": stream: OK" : "stream: OK")) abort();

    std::string text(reply);
    TClamdAddress address;
    std::string error;
    if (ParseClamdAddress(text, address, error) && address.Kind == TClamdAddress::akTcp &&
        (address.Host.empty() || address.Port == 0 || address.Port > 65535))
        abort();
    ClamdVersionTime(text);
    TVirotrapConfig config;
    if (ParseVirotrapConfig(text, "f", config, error, ReportTexts(false)) &&
        (config.MaxSessions < 1 || config.MaxSessions > 64))
        abort();
    return 0;
}
