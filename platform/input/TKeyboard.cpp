/*
 * Events reach one buffer from ReadAvailable, which feeds terminal bytes to the decoder and drains
 * it, or from Inject; both go through Push, which stamps the arrival time. The Get and Take calls
 * search from the oldest entry and remove the first match, so keys and mouse events can be taken
 * independently while each kind keeps its order. The state is shared by the whole program without
 * a lock.
 */
#include "platform/input/TKeyboard.h"
#include "platform/base/MonotonicClock.h"
#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include "platform/base/KeyCodes.h"
#include "platform/input/TTermDecoder.h"
#include "platform/base/Utf8.h"
#include "platform/screen/CodePage866.h"

namespace {
struct TBuffered {
    TEvent Event;
    std::string Raw;
    uint64_t Arrived;  // monotonic milliseconds
};

constexpr size_t kMaxBuffered = 4096;
constexpr size_t kReadSize = 64 * 1024;
constexpr int kMaxReadsPerCall = 16;  // a flood of input cannot keep the caller here

int inputFd = -1;
TTermDecoder decoder;
std::deque<TBuffered> buffer;

void Push(const TEvent& event, std::string raw) {
    buffer.push_back({event, std::move(raw), MonotonicMs()});
    // When full, the oldest event gives way to the newest.
    if (buffer.size() > kMaxBuffered) buffer.pop_front();
}

void Drain(uint64_t now) {
    TDecodedInput in;
    while (decoder.Next(in, now)) Push(in.Event, std::move(in.Raw));
}

// The bytes a terminal sends for a key, from its character code.
std::string BytesOfKey(const TKeyEvent& key) {
    uint8_t ch = key.CharCode();
    if (key.KeyCode == kbBack) return "\x7f";
    // A key without a character code has no bytes here, so injected without raw ones it passes
    // nothing on to a child.
    if (ch == 0) return std::string();
    if (ch < 0x80) return std::string(1, char(ch));
    char utf8[4];
    // For example, code 0x80 is U+0410 and becomes the two bytes D0 90.
    int len = EncodeUtf8(Cp866ToUnicode(ch), utf8);
    return std::string(utf8, size_t(len));
}

bool TakeFirst(uint16_t mask, TEvent& event) {
    for (auto it = buffer.begin(); it != buffer.end(); ++it)
        if (it->Event.What & mask) {
            event = it->Event;
            buffer.erase(it);
            return true;
        }
    event = TEvent();
    return false;
}
}  // namespace

void TKeyboard::Init(int fd) {
    inputFd = fd;
    // A fresh decoder also forgets a half-received sequence and which mouse buttons were down.
    decoder = TTermDecoder();
    buffer.clear();
}

void TKeyboard::Done() { Init(-1); }

int TKeyboard::Fd() { return inputFd; }

bool TKeyboard::ReadAvailable() {
    bool open = true;
    if (inputFd >= 0) {
        static uint8_t chunk[kReadSize];
        // At most 16 chunks of 64 KB, 1 MB in all; interrupted tries count too.
        for (int reads = 0; reads < kMaxReadsPerCall; ++reads) {
            pollfd p = {inputFd, POLLIN, 0};
            // The zero timeout keeps the read below from blocking, even on a descriptor in
            // blocking mode.
            int r = poll(&p, 1, 0);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            if (p.revents & POLLNVAL) {
                open = false;
                break;
            }
            ssize_t n = read(inputFd, chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) {
                open = false;
                break;
            }
            uint64_t now = MonotonicMs();
            decoder.Feed(chunk, size_t(n), now);
            Drain(now);
            // A short read means the input was emptied, so another poll is spared.
            if (size_t(n) < sizeof chunk) break;
        }
    }
    // A lone Esc whose time has come, even when no byte followed it.
    Drain(MonotonicMs());
    // Even when this is false, events decoded before the end are still in the buffer.
    return open;
}

int TKeyboard::PendingTimeoutMs() { return decoder.PendingTimeoutMs(MonotonicMs()); }

void TKeyboard::GetKeyEvent(TEvent& event) { TakeFirst(evKeyDown, event); }

void TKeyboard::GetMouseEvent(TEvent& event) { TakeFirst(evMouse, event); }

bool TKeyboard::HasEvents() { return !buffer.empty(); }

void TKeyboard::Inject(const TEvent& event, const std::string& raw) {
    // Only keys and the mouse live here; other events would never be taken.
    if (event.What & evKeyDown)
        Push(event, raw.empty() ? BytesOfKey(event.KeyDown) : raw);
    else if (event.What & evMouse)
        Push(event, raw);
}

bool TKeyboard::HasKeys() {
    for (const TBuffered& b : buffer)
        if (b.Event.What & evKeyDown) return true;
    return false;
}

bool TKeyboard::TakeKeyBytesUnless(uint16_t stopCode, std::string& out) {
    for (auto it = buffer.begin(); it != buffer.end(); ++it)
        if (it->Event.What & evKeyDown) {
            // The stop key stays buffered and holds back the keys behind it, so none of them
            // overtakes it.
            if (it->Event.KeyDown.KeyCode == stopCode) return false;
            out += it->Raw;
            buffer.erase(it);
            return true;
        }
    return false;
}

// Unlike TakeKeyBytesUnless, this takes the key out of turn: other keys in front of it stay
// buffered.
bool TKeyboard::TakeKey(uint16_t keyCode, TEvent& event) {
    for (auto it = buffer.begin(); it != buffer.end(); ++it)
        if ((it->Event.What & evKeyDown) && it->Event.KeyDown.KeyCode == keyCode) {
            event = it->Event;
            buffer.erase(it);
            return true;
        }
    event = TEvent();
    return false;
}

int TKeyboard::KeyWaitMs(uint16_t keyCode) {
    for (const TBuffered& b : buffer)
        if ((b.Event.What & evKeyDown) && b.Event.KeyDown.KeyCode == keyCode) {
            uint64_t now = MonotonicMs();
            // Capped at 2^30 ms, about 12 days, so that the wait fits an int.
            return now > b.Arrived ? int(std::min<uint64_t>(now - b.Arrived, 1 << 30)) : 0;
        }
    return -1;
}

void TKeyboard::DropMouseEvents() {
    // Erasing from a deque invalidates its iterators, so the loop goes on from the one erase
    // returns.
    for (auto it = buffer.begin(); it != buffer.end();) it = (it->Event.What & evMouse) ? buffer.erase(it) : it + 1;
}

void TKeyboard::DropAll() { buffer.clear(); }

void TKeyboard::StartRun() {
    uint64_t now = MonotonicMs();
    // A key that arrived at 1000, with the run starting at 5000, has waited 200 ms at 5200, not
    // 4200.
    for (TBuffered& b : buffer) b.Arrived = now;
}
