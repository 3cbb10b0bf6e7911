// Which files a scan without /g checks: programs by their DOS names (.COM,
// .EXE, .SYS and the others DOS ran or loaded), and any file whose first bytes
// show something that can carry code, as libclamav's own file typing sees them:
// programs, archives and compressed files, installers, documents, HTML, mail
// and every other format libclamav takes apart. Text, plain data and pictures
// are left out. A few kinds libclamav types as text or data (#! scripts, ar and
// RPM packages, zstd, Android dex) are told by their magic numbers here.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include "virotrap/TEngine.h"
#include "virotrap/TWorkFolder.h"

struct cl_engine;

// Whether the name ends in a DOS program extension, in any case.
bool IsProgramName(const std::string& path);
// Whether a file of libclamav's type ("CL_TYPE_ZIP") can carry code.
bool IsCodeType(const std::string& type);
// Whether the first bytes are those of one of the kinds libclamav does not type.
bool HasCodeMagic(const unsigned char* head, size_t size);

class TFileKind {
public:
    // The first bytes that decide; libclamav's typing reads no further.
    static constexpr size_t kHead = 4096;

    // An engine without signatures that only types files; null (reason set)
    // when libclamav cannot give one.
    static std::unique_ptr<TFileKind> Open(std::string& reason);
    ~TFileKind();

    // libclamav's type of a file that starts with these bytes; empty when it
    // is too short to be typed (a few bytes).
    std::string Type(const unsigned char* head, size_t size) const;
    bool CanCarryCode(const unsigned char* head, size_t size) const;

    enum TJudgement { jCheck, jSkip, jUnreadable };
    // Whether file is checked: by its name, else by its first bytes, read
    // through its descriptor. jUnreadable with error (errno) when they cannot be read.
    TJudgement Judge(const TScanFile& file, int& error) const;

private:
    TFileKind() = default;
    bool Typed(const unsigned char* head, size_t size, std::string& type) const;
    cl_engine* engine_ = nullptr;
    std::shared_ptr<TWorkFolder> work_;
};
