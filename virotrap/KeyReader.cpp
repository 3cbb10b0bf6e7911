/*
 * Switches a terminal to single-key input, reads one byte and puts the saved modes back; without a
 * terminal it only reads the byte.
 */
#include "virotrap/KeyReader.h"
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>

namespace {
struct termios saved;
// Tells that saved holds modes to put back; the exchange lets one caller do it, so a second call
// does nothing.
std::atomic<bool> changed{false};

int ReadByte() {
    unsigned char c;
    ssize_t n;
    do n = read(STDIN_FILENO, &c, 1);
    while (n < 0 && errno == EINTR);
    return n == 1 ? c : -1;
}
}  // namespace

int ReadKey() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return ReadByte();
    struct termios raw = saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcflush(STDIN_FILENO, TCIFLUSH);  // a key typed before the question does not answer it
    changed = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    int key = ReadByte();
    RestoreTerminalNow();
    return key;
}

void RestoreTerminalNow() {
    if (changed.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}
