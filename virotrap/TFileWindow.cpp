#include "virotrap/TFileWindow.h"
#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "virotrap/FdRead.h"

namespace {
// Address space is reserved in steps this large, and kept for the next file.
constexpr size_t kReserveStep = 256 << 20;

// Moving pages from one place to another (Linux 6.8), where the headers are
// older than that.
#ifdef UFFDIO_MOVE
using TMove = uffdio_move;
constexpr uint64_t kMoveFeature = UFFD_FEATURE_MOVE;
constexpr unsigned long kMove = UFFDIO_MOVE;
#else
struct TMove {
    uint64_t dst, src, len, mode;
    int64_t move;
};
constexpr uint64_t kMoveFeature = uint64_t(1) << 16;
constexpr unsigned long kMove = _IOWR(UFFDIO, 0x05, TMove);
#endif

// A fault handle with the API agreed; moves: whether it can move pages.
int FaultHandle(bool& moves) {
    for (uint64_t features : {kMoveFeature, uint64_t(0)}) {
        // Faults the kernel takes in the program's behalf (a write from the
        // window to a temporary file) must be handled too: not the user-only kind.
        int faults = int(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK));
        // Where the system keeps them to root, a user may be let in through the device.
        if (faults < 0 && errno == EPERM) {
            int device = open("/dev/userfaultfd", O_RDWR | O_CLOEXEC);
            if (device >= 0) {
                faults = ioctl(device, USERFAULTFD_IOC_NEW, O_CLOEXEC | O_NONBLOCK);
                close(device);
            }
        }
        if (faults < 0) return -1;
        uffdio_api api{};
        api.api = UFFD_API;
        api.features = features;
        if (ioctl(faults, UFFDIO_API, &api) == 0) {
            moves = features != 0;
            return faults;
        }
        close(faults);
    }
    return -1;
}

size_t Rounded(uint64_t n, size_t to) { return size_t((n + to - 1) / to * to); }

// What tells that a file changed while it was seen: a chunk read again then
// need not hold what it held the first time.
bool Same(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}
}  // namespace

std::unique_ptr<TFileWindow> TFileWindow::Make() {
    bool moves = false;
    int faults = FaultHandle(moves);
    if (faults < 0) return nullptr;
    int stop = eventfd(0, EFD_CLOEXEC);
    if (stop < 0) {
        close(faults);
        return nullptr;
    }
    return std::unique_ptr<TFileWindow>(new TFileWindow(faults, stop, moves));
}

TFileWindow::TFileWindow(int faults, int stop, bool moves)
    : faults_(faults), stop_(stop), moves_(moves), staging_(new unsigned char[kChunk]) {
    server_ = std::thread([this] { Serve(); });
}

TFileWindow::~TFileWindow() {
    uint64_t one = 1;
    if (write(stop_, &one, sizeof one) == ssize_t(sizeof one))
        server_.join();
    else
        server_.detach();
    if (region_) munmap(region_, regionBytes_);
    close(faults_);
    close(stop_);
}

// Address space for a file of bytes, registered: the last file's when it is
// large enough.
bool TFileWindow::Reserve(size_t bytes) {
    if (bytes <= regionBytes_) return true;
    if (region_) {
        uffdio_range range{uintptr_t(region_), regionBytes_};
        ioctl(faults_, UFFDIO_UNREGISTER, &range);
        munmap(region_, regionBytes_);
        region_ = nullptr;
        regionBytes_ = 0;
    }
    size_t want = Rounded(bytes, kReserveStep);
    void* at = mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) return false;
    // Chunks are put in and taken out whole, in small pages.
    madvise(at, want, MADV_NOHUGEPAGE);
    uffdio_register reg{};
    reg.range = {uintptr_t(at), want};
    reg.mode = UFFDIO_REGISTER_MODE_MISSING;
    if (ioctl(faults_, UFFDIO_REGISTER, &reg) != 0) {
        munmap(at, want);
        return false;
    }
    region_ = static_cast<unsigned char*>(at);
    regionBytes_ = want;
    return true;
}

const unsigned char* TFileWindow::Open(int fd, uint64_t& size) {
    std::lock_guard<std::mutex> hold(lock_);
    if (fstat(fd, &opened_) != 0 || opened_.st_size <= 0) return nullptr;
    size = uint64_t(opened_.st_size);
    if (size > SIZE_MAX - kReserveStep || !Reserve(Rounded(size, kChunk))) return nullptr;
    fd_ = fd;
    size_ = size;
    error_ = 0;
    return region_;
}

int TFileWindow::Close() {
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t chunk : held_) Forget(region_ + chunk * kChunk);
    held_.clear();
    struct stat now;
    if (!error_ && (fstat(fd_, &now) != 0 || !Same(opened_, now))) error_ = -1;
    fd_ = -1;
    return error_;
}

uint64_t TFileWindow::Reads() const {
    std::lock_guard<std::mutex> hold(lock_);
    return reads_;
}

void TFileWindow::Forget(unsigned char* chunk) { madvise(chunk, kChunk, MADV_DONTNEED); }

// Whether every page of a chunk is in memory (one swapped out is not): a
// read into it then takes no fault of the window's own.
bool TFileWindow::Present(const unsigned char* at) const {
    unsigned char pages[kChunk / 4096 + 1];
    if (mincore(const_cast<unsigned char*>(at), kChunk, pages) != 0) return false;
    size_t count = kChunk / size_t(sysconf(_SC_PAGESIZE));
    for (size_t i = 0; i < count; ++i)
        if (!(pages[i] & 1)) return false;
    return true;
}

// Puts in the chunk around a missing page, reading it from the file; past the
// file's end (or its size when opened) it holds zeros. Every fault is
// answered, whatever the read gave: the scan thread waits for it. When the
// window is full, the oldest chunk's pages are read into and moved to the new
// place (where the kernel can move pages): no page is freed, made, or copied
// twice.
void TFileWindow::Fill(uintptr_t address) {
    if (!region_ || address < uintptr_t(region_) || address >= uintptr_t(region_) + regionBytes_) return;
    size_t chunk = (address - uintptr_t(region_)) / kChunk;
    const uintptr_t to = uintptr_t(region_) + chunk * kChunk;
    if (std::find(held_.begin(), held_.end(), chunk) != held_.end()) {
        uffdio_range range{to, kChunk};
        ioctl(faults_, UFFDIO_WAKE, &range);
        return;
    }
    unsigned char* into = staging_.get();
    if (held_.size() >= kChunks) {
        unsigned char* oldest = region_ + held_.front() * kChunk;
        held_.erase(held_.begin());
        if (moves_ && Present(oldest))
            into = oldest;
        else
            Forget(oldest);
    }
    uint64_t from = uint64_t(chunk) * kChunk;
    size_t want = fd_ >= 0 && from < size_ ? size_t(std::min<uint64_t>(kChunk, size_ - from)) : 0;
    ssize_t got = PreadAll(fd_, into, want, from);
    if (got < ssize_t(want) && !error_) error_ = got < 0 ? errno : -1;
    got = std::max<ssize_t>(got, 0);
    memset(into + got, 0, kChunk - size_t(got));
    ++reads_;
    size_t done = 0;
    if (into != staging_.get()) {
        TMove move{};
        move.dst = to;
        move.src = uintptr_t(into);
        move.len = kChunk;
        if (ioctl(faults_, kMove, &move) == 0)
            done = kChunk;
        else if (move.move > 0)
            done = size_t(move.move);
    }
    if (done < kChunk) Copy(to + done, into + done, kChunk - done);
    if (into != staging_.get() && done < kChunk) Forget(into);
    held_.push_back(chunk);
}

// Copies len bytes into missing pages at to, and wakes the thread waiting there.
void TFileWindow::Copy(uintptr_t to, const unsigned char* from, size_t len) {
    uffdio_copy copy{};
    copy.dst = to;
    copy.src = uintptr_t(from);
    copy.len = len;
    bool whole = true;
    for (int tries = 0; ioctl(faults_, UFFDIO_COPY, &copy) != 0; copy.copy = 0) {
        whole = false;
        if (errno == EEXIST) break;  // a page of it was there: woken below
        // Out of memory: the scan cannot go on, and a scan process that ends
        // costs only the file it had.
        if (errno != EAGAIN || ++tries > 100) abort();
        if (copy.copy > 0) {
            copy.dst += uint64_t(copy.copy);
            copy.src += uint64_t(copy.copy);
            copy.len -= uint64_t(copy.copy);
        }
    }
    uffdio_range range{to, len};
    if (!whole) ioctl(faults_, UFFDIO_WAKE, &range);
}

void TFileWindow::Serve() {
    pollfd fds[2] = {{faults_, POLLIN, 0}, {stop_, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        uffd_msg msg;
        ssize_t n = read(faults_, &msg, sizeof msg);
        if (n != ssize_t(sizeof msg)) continue;
        if (msg.event != UFFD_EVENT_PAGEFAULT) continue;
        std::lock_guard<std::mutex> hold(lock_);
        Fill(uintptr_t(msg.arg.pagefault.address));
    }
}
