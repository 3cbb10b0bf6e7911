/*
 * Turns the result of getcwd into a drive path through HostPathToDos and then HostToText, and
 * takes the time from an installed source or else the host clock. The installed source is
 * file-wide state that holds until replaced.
 */
#include "platform/dos/Dos.h"
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <vector>
#include "platform/dos/HostNames.h"

volatile uint8_t InDosByte = 0;

volatile uint8_t* GetInDosFlag() { return &InDosByte; }

std::string HostPathToDos(const std::string& hostPath) {
    std::string dos = "C:\\";
    size_t i = 0;
    while (i < hostPath.size() && hostPath[i] == '/') ++i;
    for (; i < hostPath.size(); ++i) dos += hostPath[i] == '/' ? '\\' : hostPath[i];
    // The length test keeps the separator of the root, "C:\".
    if (dos.size() > 3 && dos.back() == '\\') dos.pop_back();
    return dos;
}

std::string GetCurrentDirectory() {
    std::vector<char> buf(4096);
    for (;;) {
        if (getcwd(buf.data(), buf.size())) return HostToText(HostPathToDos(buf.data()));
        // Only a buffer that is too small is retried, doubling from 4096 bytes up to 2 MiB.
        if (errno != ERANGE || buf.size() > (1u << 20)) return "C:\\";  // gone or unreadable
        buf.resize(buf.size() * 2);
    }
}

namespace {
TTimeSource timeSource = nullptr;
}

void SetTimeSource(TTimeSource source) { timeSource = source; }

void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
    if (timeSource) {
        timeSource(hour, minute, second, hundredths);
        return;
    }
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    if (!localtime_r(&now.tv_sec, &local)) {
        hour = minute = second = hundredths = 0;
        return;
    }
    hour = uint16_t(local.tm_hour);
    minute = uint16_t(local.tm_min);
    // A leap second can read 60, so it is held at 59.
    second = uint16_t(local.tm_sec > 59 ? 59 : local.tm_sec);
    // Gives 0 to 99: 987654321 ns becomes 98.
    hundredths = uint16_t(now.tv_nsec / 10000000);
}
