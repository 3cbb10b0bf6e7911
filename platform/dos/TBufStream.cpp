#include "platform/dos/TBufStream.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TBufStream::TWriteFunction TBufStream::WriteFunction = &::write;

namespace {

// The folder part of a path, with its trailing slash ("" for a bare name).
std::string DirPart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links to the file they finally lead to, which need not exist.
// False for a loop or a chain too long to follow.
bool FollowLinks(std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || size_t(n) >= link.size()) return false;
        std::string target(link.data(), size_t(n));
        path = target[0] == '/' ? target : DirPart(path) + target;
    }
    errno = ELOOP;
    return false;
}

}  // namespace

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

void TBufStream::OpenCreate(const char* fileName) {
    fd_ = open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd_ < 0) Fail(stInitError, errno);
}

void TBufStream::OpenReplace(const char* fileName) {
    target_ = fileName;
    if (target_.empty()) return Fail(stInitError, ENOENT);
    if (!FollowLinks(target_)) return Fail(stInitError, errno ? errno : ELOOP);

    // Renaming needs only the folder's permission, so an existing file that may
    // not be written has to be refused here to stay as it was.
    struct stat old;
    bool exists = stat(target_.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return Fail(stInitError, EINVAL);
    if (exists && access(target_.c_str(), W_OK) != 0) return Fail(stInitError, errno);

    size_t slash = target_.rfind('/');
    std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tempName_ = DirPart(target_) + "." + base + "." + std::to_string(getpid()) + "-" +
                    std::to_string(++counter) + ".tmp";
        fd_ = open(tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        tempName_.clear();
        return Fail(stInitError, errno);
    }
    if (exists) {
        // The new version keeps the old one's permissions and, where allowed, owner.
        if (fchmod(fd_, old.st_mode & 07777) != 0) Fail(stInitError, errno);
        if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
            fchown(fd_, old.st_uid, old.st_gid) != 0) {
            // Not allowed for an ordinary user: the file becomes the saver's own.
        }
    }
}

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

void TBufStream::FlushBuffer() {
    size_t off = 0;
    while (Status == stOk && off < bufPos_) {
        ssize_t n = WriteFunction(fd_, buffer_.data() + off, bufPos_ - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(stWriteError, n < 0 ? errno : EIO);
        else off += size_t(n);
    }
    bufPos_ = 0;
}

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

void TBufStream::FinishReplace() {
    if (Status == stOk && fsync(fd_) != 0) Fail(stWriteError, errno);
    if (close(fd_) != 0) Fail(stWriteError, errno);
    fd_ = -1;
    if (Status == stOk && rename(tempName_.c_str(), target_.c_str()) != 0) Fail(stWriteError, errno);
    if (Status != stOk) unlink(tempName_.c_str());
    tempName_.clear();
}

void TBufStream::Close() {
    if (fd_ < 0) return;
    if (mode_ == stCreate || mode_ == stReplace) FlushBuffer();
    if (mode_ == stReplace) return FinishReplace();
    if (close(fd_) != 0 && mode_ != stOpenRead) Fail(stWriteError, errno);
    fd_ = -1;
}
