// The framework's buffered file stream on a POSIX file: byte blocks in and out
// through a buffer, and a status that turns non-zero at the first failure and
// stays so. A read that fails, and every read after a failure, fills its whole
// block with zeros; a write after a failure is skipped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// Open modes, the DOS function numbers of the classic streams.
enum : uint16_t {
    stCreate = 0x3C00,    // create, or truncate an existing file, for writing
    stOpenRead = 0x3D00,  // open an existing file for reading
    // Create a new version of the file beside it and put it in the old one's
    // place on a successful Close, so that a failure leaves the old file whole.
    // A symbolic link stays a link: the file it finally leads to is replaced;
    // a link is followed only as the kernel's protected_symlinks rule would.
    // An existing file that may not be written (or is read-only, also for
    // root), or whose owner and group cannot be kept, is left alone
    // (stInitError). See SafeFileWrite.
    stReplace = 0x3C80,
};

// Status values: 0 while all is well.
enum : int {
    stOk = 0,
    stError = -1,       // a mode the stream cannot do
    stInitError = -2,   // the file could not be opened or created
    stReadError = -3,   // a read failed or passed the end of the file
    stWriteError = -4,  // a write failed
};

class TBufStream {
public:
    TBufStream(const char* fileName, uint16_t mode, size_t bufSize = 512);
    ~TBufStream();
    TBufStream(const TBufStream&) = delete;
    TBufStream& operator=(const TBufStream&) = delete;

    void Read(void* buf, size_t count);
    void Write(const void* buf, size_t count);
    // Writes out what the buffer holds and closes the file; in stReplace mode
    // the new version takes the old one's place only if all went well.
    void Close();

    int Status = stOk;
    int ErrorInfo = 0;  // the errno of the first failure

    // Where the stream's writes go; tests put a failing function here.
    using TWriteFunction = ssize_t (*)(int fd, const void* buf, size_t count);
    static TWriteFunction WriteFunction;

private:
    void Fail(int status, int error);
    void OpenRead(const char* fileName);
    void OpenCreate(const char* fileName);
    void OpenReplace(const char* fileName);
    bool FillBuffer();
    void FlushBuffer();
    void FinishReplace();

    int fd_ = -1;
    uint16_t mode_;
    std::vector<uint8_t> buffer_;
    size_t bufPos_ = 0;     // next byte to read, or bytes waiting to be written
    size_t bufEnd_ = 0;     // bytes held after a fill
    std::string target_;    // stReplace: the file the new version replaces
    std::string tempName_;  // stReplace: the new version while it is written
};
