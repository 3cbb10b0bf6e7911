/*
 * Moves bytes between a caller and a file through one buffer, which serves either reading or
 * writing depending on the mode. Failures go into Status, which the loops test, so a caller may
 * make many calls and check once. For writers that check belongs after Close, because the last
 * bytes leave the buffer only there. In replace mode the bytes go to a temporary file beside the
 * target, and Close renames it into place.
 */
#include "platform/dos/TBufStream.h"
#include "platform/dos/SafeFileWrite.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Shared by all streams; FlushBuffer is its only caller here.
TBufStream::TWriteFunction TBufStream::WriteFunction = &::write;

using safefilewrite::DirPart;

// The buffer has at least one byte, since with none the loop in Write would never advance.
TBufStream::TBufStream(const char* fileName, uint16_t mode, size_t bufSize)
    : mode_(mode), buffer_(std::max<size_t>(bufSize, 1)) {
    switch (mode) {
        case stOpenRead: OpenRead(fileName); break;
        case stCreate: OpenCreate(fileName); break;
        case stReplace: OpenReplace(fileName); break;
        default: Fail(stError, EINVAL); break;
    }
}

TBufStream::~TBufStream() { Close(); }

// Keeps the first failure, so that errors met while cleaning up do not hide the cause.
void TBufStream::Fail(int status, int error) {
    if (Status != stOk) return;
    Status = status;
    ErrorInfo = error;
}

// Non-blocking opens: a name that turns out to be a FIFO or a terminal gives an
// error instead of a wait for a peer; regular files are not affected.
void TBufStream::OpenRead(const char* fileName) {
    fd_ = open(fileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) Fail(stInitError, errno);
}

// The old content is gone as soon as the open succeeds; stReplace is the mode that keeps it until
// the end.
void TBufStream::OpenCreate(const char* fileName) {
    fd_ = open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd_ < 0) Fail(stInitError, errno);
}

void TBufStream::OpenReplace(const char* fileName) {
    target_ = fileName;
    if (target_.empty()) return Fail(stInitError, ENOENT);
    // A link is followed only as the kernel would follow it: one planted by
    // someone else in a shared folder is left alone with its target.
    if (!safefilewrite::ResolveTarget(target_)) return Fail(stInitError, errno ? errno : ELOOP);

    struct stat old;
    bool exists = stat(target_.c_str(), &old) == 0;
    if (exists) {
        if (int error = safefilewrite::CheckReplaceable(target_, old)) return Fail(stInitError, error);
    }

    size_t slash = target_.rfind('/');
    std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // The counter separates streams of one process and the process id separates processes. For
    // target "/d/a.txt", process 70 and count 1 the name is "/d/.a.txt.70-1.tmp". It lies in the
    // target's folder because rename cannot cross file systems.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tempName_ = DirPart(target_) + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(++counter) +
                    ".tmp";
        // O_EXCL refuses a name that already exists, even as a link. Only that case tries the next
        // number; other errors end the loop.
        fd_ = open(tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        tempName_.clear();
        return Fail(stInitError, errno);
    }
    // The new version keeps the old one's permissions, owner and group; where
    // the owner cannot be kept, nothing is written and the old file stays.
    if (exists && !safefilewrite::KeepOwnership(fd_, old)) {
        // Saved first, because close and unlink may change errno.
        int error = errno;
        close(fd_);
        fd_ = -1;
        unlink(tempName_.c_str());
        tempName_.clear();
        return Fail(stInitError, error);
    }
}

// Called only when the buffer is used up, as it overwrites the content. The end of the file is a
// stReadError with ErrorInfo 0, which tells it from a failed read.
bool TBufStream::FillBuffer() {
    ssize_t n;
    do n = read(fd_, buffer_.data(), buffer_.size());
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        Fail(stReadError, n < 0 ? errno : 0);
        return false;
    }
    bufPos_ = 0;
    bufEnd_ = size_t(n);
    return true;
}

// With a buffer of 512, a request for 600 copies 512 bytes, refills and copies 88. If the file
// ends before that, the bytes already copied are zeroed too, so a caller never sees part of a
// block.
void TBufStream::Read(void* buf, size_t count) {
    auto* out = static_cast<uint8_t*>(buf);
    if (Status == stOk && mode_ != stOpenRead) Fail(stReadError, EBADF);
    size_t done = 0;
    while (Status == stOk && done < count) {
        if (bufPos_ == bufEnd_ && !FillBuffer()) break;
        size_t n = std::min(count - done, bufEnd_ - bufPos_);
        std::memcpy(out + done, buffer_.data() + bufPos_, n);
        bufPos_ += n;
        done += n;
    }
    if (Status != stOk && count > 0) std::memset(out, 0, count);
}

// Goes on after a partial write from where it stopped. A write of 0 bytes counts as EIO, or the
// loop could spin forever. The buffer is emptied after a failure as well, so the remaining bytes
// are dropped.
void TBufStream::FlushBuffer() {
    size_t off = 0;
    while (Status == stOk && off < bufPos_) {
        ssize_t n = WriteFunction(fd_, buffer_.data() + off, bufPos_ - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            Fail(stWriteError, n < 0 ? errno : EIO);
        else
            off += size_t(n);
    }
    bufPos_ = 0;
}

// A full buffer is flushed at once, so each turn starts with room for at least one byte. With a
// buffer of 512, 600 bytes cause one flush and leave 88 waiting.
void TBufStream::Write(const void* buf, size_t count) {
    if (Status == stOk && mode_ != stCreate && mode_ != stReplace) Fail(stWriteError, EBADF);
    auto* in = static_cast<const uint8_t*>(buf);
    while (Status == stOk && count > 0) {
        size_t n = std::min(count, buffer_.size() - bufPos_);
        std::memcpy(buffer_.data() + bufPos_, in, n);
        bufPos_ += n;
        in += n;
        count -= n;
        if (bufPos_ == buffer_.size()) FlushBuffer();
    }
}

// The data is synced and the file closed before the rename, so the name passes to the new version
// only once both have succeeded. After any failure the temporary file is removed and the target is
// not renamed over.
void TBufStream::FinishReplace() {
    if (Status == stOk && fsync(fd_) != 0) Fail(stWriteError, errno);
    if (close(fd_) != 0) Fail(stWriteError, errno);
    fd_ = -1;
    if (Status == stOk && rename(tempName_.c_str(), target_.c_str()) != 0) Fail(stWriteError, errno);
    if (Status != stOk) unlink(tempName_.c_str());
    tempName_.clear();
}

void TBufStream::Close() {
    // Makes a second Close harmless, such as the destructor's after an explicit one, and covers a
    // failed open.
    if (fd_ < 0) return;
    if (mode_ == stCreate || mode_ == stReplace) FlushBuffer();
    if (mode_ == stReplace) return FinishReplace();
    // A failed close matters only to a writer, whose data may be lost.
    if (close(fd_) != 0 && mode_ != stOpenRead) Fail(stWriteError, errno);
    fd_ = -1;
}
