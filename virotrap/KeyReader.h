// One key from standard input for the scanner's questions: on a terminal read
// raw (no line editing, no echo) and the terminal's modes put back at once;
// otherwise one byte. The front end hands a key to the scanner only while it
// waits in such a read.
#pragma once

// The key's byte, or -1 at the end of input.
int ReadKey();
// Puts back the terminal's modes if a read is under way (the signal path).
void RestoreTerminalNow();
