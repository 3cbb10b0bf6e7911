// The timer-tick hook of a scan run: the application's idle work (status line
// and clock) keeps running while the scanner runs, where that is safe; and Esc
// stops a scanner that will print no character to take it.
#pragma once

// An Esc that no character has taken for this long stops the scan at the next tick.
constexpr int kSilentEscMs = 250;

void TickHook();
