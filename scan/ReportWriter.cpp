#include "scan/ReportWriter.h"
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <bit>
#include <chrono>
#include <cstring>
#include "platform/screen/CodePage866.h"

namespace {
struct TUtf8 {
    char Bytes[4];
    uint8_t Len;
};

// Each code page 866 byte as UTF-8, looked up once per cell.
const TUtf8* Utf8Table() {
    static const auto table = [] {
        static TUtf8 t[256];
        for (int c = 0; c < 256; ++c) t[c].Len = uint8_t(EncodeUtf8(Cp866ToUnicode(uint8_t(c)), t[c].Bytes));
        return t;
    }();
    return table;
}

bool Blank(uint16_t cell) { return (cell & 0xDF) == 0; }  // a space, or a cell never written (0)

// One row's text without its trailing blanks, and a line feed. Four cells are
// looked at a step (in a 64-bit word) where the byte order allows: the blanks
// are skipped, and printable ASCII, its own UTF-8, is copied without the table.
char* EncodeRow(const uint16_t* cells, int width, char* out) {
    const TUtf8* table = Utf8Table();
    int n = width, i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kLow = 0x00FF00FF00FF00FFull, kHigh = 0xFF00FF00FF00FF00ull;
        constexpr uint64_t kNotBlank = 0x00DF00DF00DF00DFull, kTop = 0x8000800080008000ull;
        constexpr uint64_t kSpaces = 0x0020002000200020ull, kPastTilde = 0x0081008100810081ull;
        auto load = [](const uint16_t* p) {
            uint64_t w;
            std::memcpy(&w, p, sizeof w);
            return w;
        };
        while (n >= 4 && (load(cells + n - 4) & kNotBlank) == 0) n -= 4;
        while (n > 0 && Blank(cells[n - 1])) --n;
        for (; i + 4 <= n; i += 4) {
            uint64_t low = load(cells + i) & kLow;
            // Each of the four bytes from 0x20 to 0x7E.
            if ((((low | kTop) - kSpaces) & kTop) != kTop || ((low + kPastTilde) & kHigh) != 0) break;
            uint64_t pairs = low | (low >> 8);
            uint32_t bytes = uint32_t(pairs & 0xFFFF) | uint32_t((pairs >> 16) & 0xFFFF0000u);
            std::memcpy(out, &bytes, 4);
            out += 4;
        }
    } else {
        while (n > 0 && Blank(cells[n - 1])) --n;
    }
    for (; i < n; ++i) {
        const TUtf8& u = table[uint8_t(cells[i])];
        std::memcpy(out, u.Bytes, 4);
        out += u.Len;
    }
    *out++ = '\n';
    return out;
}

bool WriteAll(int fd, const char* p, size_t n, off_t at) {
    while (n > 0) {
        ssize_t w = pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
        at += w;
    }
    return true;
}
}  // namespace

char* TReportWriter::Encode(const uint16_t* cells, size_t n, char* out) {
    for (size_t i = 0; i < n;) {
        size_t width = cells[i++];
        if (width > n - i) width = n - i;
        out = EncodeRow(cells + i, int(width), out);
        i += width;
    }
    return out;
}

TReportWriter::TReportWriter(int fd) : shared_(std::make_shared<TShared>()) {
    shared_->Fd = fd;
    for (TSlot& s : shared_->Slots) s.Cells.reset(new uint16_t[kSlotCells]);
    shared_->Out.reset(new char[kSlotCells * 4]);
}

TReportWriter::~TReportWriter() { Finish(); }

// Final rows go over the old tail: they are the rows it began with, so what may
// be left of it after them is the rows that followed, still in the window, and
// the next tail replaces it (cutting it off here would cost a truncation per
// buffer in a long report). A tail shorter than the last one cuts the file.
bool TReportWriter::Write(TShared& s, const TSlot& slot) {
    char* end = Encode(slot.Cells.get(), slot.Length, s.Out.get());
    size_t n = size_t(end - s.Out.get());
    if (!WriteAll(s.Fd, s.Out.get(), n, s.Final)) return false;
    off_t after = s.Final + off_t(n);
    if (slot.Kind == kFinal) {
        s.Final = after;
        if (after > s.FileEnd) s.FileEnd = after;
        return true;
    }
    if (s.FileEnd > after && ftruncate(s.Fd, after) != 0) return false;
    s.FileEnd = after;
    return true;
}

void TReportWriter::Run(std::shared_ptr<TShared> shared) {
    TShared& s = *shared;
    std::unique_lock<std::mutex> lock(s.Lock);
    for (;;) {
        s.Changed.wait(lock, [&] { return s.Ready > 0 || s.Finishing; });
        if (s.Ready == 0) break;
        TSlot& slot = s.Slots[s.Next];
        lock.unlock();
        if (!s.Failed.load(std::memory_order_relaxed) && !Write(s, slot))
            s.Failed.store(true, std::memory_order_relaxed);
        lock.lock();
        slot.Ready = false;
        s.Next = (s.Next + 1) % kSlots;
        --s.Ready;
        s.Changed.notify_all();
    }
    // The report ends after its final rows.
    if (!s.Failed.load(std::memory_order_relaxed) && s.FileEnd > s.Final) (void)!ftruncate(s.Fd, s.Final);
    close(s.Fd);
    s.Fd = -1;
}

bool TReportWriter::WaitForFree(std::unique_lock<std::mutex>& lock) {
    TShared& s = *shared_;
    // Each write the thread finishes frees a slot; a disk that frees none in
    // kStallMs has stopped.
    while (s.Slots[fill_].Ready && !Failed()) {
        int before = s.Ready;
        if (!s.Changed.wait_for(lock, std::chrono::milliseconds(kStallMs), [&] { return s.Ready < before; }))
            s.Failed.store(true, std::memory_order_relaxed);
    }
    return !Failed();
}

bool TReportWriter::WaitForAll(std::unique_lock<std::mutex>& lock) {
    TShared& s = *shared_;
    while (s.Ready > 0) {
        int before = s.Ready;
        if (!s.Changed.wait_for(lock, std::chrono::milliseconds(kStallMs), [&] { return s.Ready < before; })) {
            s.Failed.store(true, std::memory_order_relaxed);
            return false;
        }
    }
    return true;
}

uint16_t* TReportWriter::Buffer() {
    if (finished_) return nullptr;
    std::unique_lock<std::mutex> lock(shared_->Lock);
    if (!WaitForFree(lock)) return nullptr;
    haveBuffer_ = true;
    return shared_->Slots[fill_].Cells.get();
}

void TReportWriter::Post(size_t cells, TKind kind) {
    if (!haveBuffer_ || finished_) return;
    haveBuffer_ = false;
    {
        std::lock_guard<std::mutex> lock(shared_->Lock);
        TSlot& slot = shared_->Slots[fill_];
        slot.Length = cells < kSlotCells ? cells : kSlotCells;
        slot.Kind = kind;
        slot.Ready = true;
        ++shared_->Ready;
        fill_ = (fill_ + 1) % kSlots;
    }
    shared_->Changed.notify_all();
    // Started with the first write, so that no thread runs before there is work.
    // It blocks every signal, so that they reach the main thread as before.
    if (!thread_.joinable()) {
        sigset_t all, saved;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved);
        thread_ = std::thread(Run, shared_);
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
}

void TReportWriter::Drain() {
    std::unique_lock<std::mutex> lock(shared_->Lock);
    WaitForAll(lock);
}

void TReportWriter::Finish() {
    if (finished_) return;
    finished_ = true;
    if (!thread_.joinable()) {
        close(shared_->Fd);
        shared_->Fd = -1;
        return;
    }
    bool done;
    {
        std::unique_lock<std::mutex> lock(shared_->Lock);
        // A disk already given up for lost is not waited for again.
        done = Failed() ? shared_->Ready == 0 : WaitForAll(lock);
        shared_->Finishing = true;
    }
    shared_->Changed.notify_all();
    if (done) thread_.join();
    else thread_.detach();  // stuck in a write: it keeps the shared state alive
}
