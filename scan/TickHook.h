// The timer-tick hook of a scan run: the application's idle work (status line
// and clock) keeps running while the scanner runs, where that is safe; and an
// Esc stops the scanner at once.
#pragma once

void TickHook();
