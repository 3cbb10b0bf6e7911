// DOS services on the host: the current directory as a drive path, the time of
// day, and the busy byte.
#pragma once
#include <cstdint>
#include <string>

// The current directory as DOS gave it: the host's root is drive C:, so
// /home/u/w reads "C:\home\u\w" and / reads "C:\" (case kept, full length;
// callers cut what they keep), as a code page 866 text (HostToText).
std::string GetCurrentDirectory();
// A host path as a DOS path on drive C: ("/a/b" -> "C:\a\b").
std::string HostPathToDos(const std::string& hostPath);

// Local time of day.
void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
// Where GetTime takes the time from: the host's clock, unless a test sets its own.
using TTimeSource = void (*)(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
void SetTimeSource(TTimeSource source);  // null: the host's clock again

// The busy byte: no platform call is ever interrupted by a tick here, so it
// always reads 0.
extern volatile uint8_t InDosByte;
volatile uint8_t* GetInDosFlag();
