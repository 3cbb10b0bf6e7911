#include "virotrap/TFileKind.h"
#include <clamav.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string_view>
#include "virotrap/TClamEngine.h"
#include "virotrap/TTempFolder.h"

namespace {
using namespace std::string_view_literals;

// The kinds libclamav types as text or plain data, though they carry code.
struct TMagic {
    size_t Offset;
    std::string_view Bytes;
};
const TMagic magics[] = {
    {0, "#!"sv},                // a script for an interpreter
    {0, "ZM"sv},                // a DOS program with its signature reversed
    {0, "!<arch>\n"sv},         // ar: Debian packages, static libraries
    {0, "\xed\xab\xee\xdb"sv},  // RPM package
    {0, "\x28\xb5\x2f\xfd"sv},  // zstd
    {0, "dex\n"sv},             // Android program
    {0, "ISc("sv},              // InstallShield cabinet
};

// libclamav's types that hold no code: text, data it knows nothing of, pictures.
const std::string_view dataTypes[] = {
    "CL_TYPE_TEXT_ASCII"sv,  "CL_TYPE_TEXT_UTF8"sv, "CL_TYPE_TEXT_UTF16LE"sv, "CL_TYPE_TEXT_UTF16BE"sv,
    "CL_TYPE_BINARY_DATA"sv, "CL_TYPE_GRAPHICS"sv,  "CL_TYPE_GIF"sv,          "CL_TYPE_PNG"sv,
    "CL_TYPE_JPEG"sv,        "CL_TYPE_TIFF"sv,      "CL_TYPE_ANY"sv,          "CL_TYPE_IGNORED"sv,
};

const std::string_view programExtensions[] = {
    "com"sv, "exe"sv, "sys"sv, "bat"sv, "bin"sv, "ovl"sv, "ovr"sv,
    "dll"sv, "scr"sv, "cpl"sv, "pif"sv, "cmd"sv, "msi"sv, "drv"sv,
};

struct TTyping {
    std::string Type;
};

// The first call is for the file itself: its type is all that is wanted.
cl_error_t OnType(int, const char* type, void* context) {
    auto* typing = static_cast<TTyping*>(context);
    if (typing->Type.empty() && type) typing->Type = type;
    return CL_BREAK;
}
}  // namespace

bool IsProgramName(const std::string& path) {
    size_t dot = path.rfind('.'), slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot + 1);
    for (auto& c : ext) c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    for (auto e : programExtensions)
        if (ext == e) return true;
    return false;
}

bool IsCodeType(const std::string& type) {
    if (type.empty()) return false;
    for (auto t : dataTypes)
        if (type == t) return false;
    return true;
}

bool HasCodeMagic(const unsigned char* head, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(head), size);
    for (const auto& m : magics)
        if (size >= m.Offset + m.Bytes.size() && text.substr(m.Offset, m.Bytes.size()) == m.Bytes) return true;
    return false;
}

std::unique_ptr<TFileKind> TFileKind::Open(std::string& reason) {
    std::unique_ptr<TFileKind> kind(new TFileKind);
    if (cl_error_t initialised = InitClamav(); initialised != CL_SUCCESS) {
        reason = cl_strerror(initialised);
        return nullptr;
    }
    kind->engine_ = cl_engine_new();
    // Each scan makes a folder of its own in the engine's temporary folder,
    // even one that stops at the type: nothing is written in it.
    kind->work_ = TWorkFolder::Acquire(0);
    if (!kind->engine_ || !kind->work_) {
        reason = strerror(errno);
        return nullptr;
    }
    cl_engine_set_str(kind->engine_, CL_ENGINE_TMPDIR, kind->work_->Path().c_str());
    if (cl_error_t compiled = cl_engine_compile(kind->engine_); compiled != CL_SUCCESS) {
        reason = cl_strerror(compiled);
        return nullptr;
    }
    cl_engine_set_str(kind->engine_, CL_ENGINE_TMPDIR, kind->work_->ScanFolder());
    cl_engine_set_clcb_pre_cache(kind->engine_, OnType);
    return kind;
}

TFileKind::~TFileKind() {
    if (engine_) cl_engine_free(engine_);
}

// libclamav's type of the head; false when libclamav could not tell it (a
// failure, not a file too short to be typed: that has the empty type).
bool TFileKind::Typed(const unsigned char* head, size_t size, std::string& type) const {
    if (!work_->Ready()) return false;  // libclamav would write in the program's current folder
    TTyping typing;
    cl_fmap_t* map = size ? cl_fmap_open_memory(head, size) : nullptr;
    if (!map) return size == 0;
    const char* name = nullptr;
    unsigned long scanned = 0;
    cl_scan_options options{};
    TTempWriter writer;  // libclamav may make its per-scan folder
    cl_error_t result = cl_scanmap_callback(map, nullptr, &name, &scanned, engine_, &options, &typing);
    cl_fmap_close(map);
    type = typing.Type;
    return result == CL_CLEAN;
}

std::string TFileKind::Type(const unsigned char* head, size_t size) const {
    std::string type;
    Typed(head, size, type);
    return type;
}

// A file whose kind cannot be told is checked: more than asked, never less.
bool TFileKind::CanCarryCode(const unsigned char* head, size_t size) const {
    if (HasCodeMagic(head, size)) return true;
    std::string type;
    return !Typed(head, size, type) || IsCodeType(type);
}

TFileKind::TJudgement TFileKind::Judge(const TScanFile& file, int& error) const {
    if (IsProgramName(file.HostPath)) return jCheck;
    unsigned char head[kHead];
    ssize_t n;
    do n = pread(file.Fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        error = errno;
        return jUnreadable;
    }
    return CanCarryCode(head, size_t(n)) ? jCheck : jSkip;
}
