/*
 * Rings the bell once per tone, using a flag held from Sound until NoSound, and sleeps for Delay.
 */
#include "platform/bios/Speaker.h"
#include <time.h>
#include <cerrno>
#include "platform/screen/TScreen.h"

namespace {
bool sounding = false;
}

void Sound(unsigned hz) {
    if (hz <= 18 || sounding) return;
    sounding = true;
    TScreen::Bell();
}

void Delay(unsigned ms) {
    timespec left = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // A signal ends nanosleep early and leaves the unslept time in left, so the loop sleeps only
    // the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void NoSound() { sounding = false; }
