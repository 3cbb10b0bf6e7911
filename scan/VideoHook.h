// The video service hook of a scan run: the scanner's teletype output is
// coloured and written into the text window, its mode sets are watched.
#pragma once
#include <cstddef>
#include <cstdint>

void VideoHook(uint8_t ah, uint8_t al);
// A run of teletype characters: HandleTeletype for each, in order. Returns how
// many it took: all, unless the scanner was stopped at one.
size_t VideoHookString(const uint8_t* s, size_t n);
void HandleTeletype();
void HandleSetMode();
