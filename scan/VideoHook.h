// The video service hook of a scan run: the scanner's teletype output is
// coloured and written into the text window, its mode sets are watched.
#pragma once
#include <cstdint>

void VideoHook(uint8_t ah, uint8_t al);
void HandleTeletype();
void HandleSetMode();
