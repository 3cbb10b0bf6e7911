// The keyboard and mouse: bytes read from the terminal, decoded into events and
// kept in a buffer until the framework (or, during a scan, the video hook) takes
// them. Keys keep the bytes they came from, so that a key nobody takes during a
// scan can be passed on to the scanner as typed.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include "platform/tv/Event.h"

class TKeyboard {
public:
    // Reads from fd (the terminal, or a pipe in tests); -1 reads nothing.
    static void Init(int fd);
    static void Done();
    static int Fd();

    // Reads every byte available now, without waiting, and decodes it.
    // Returns false when the input has ended (end of file or an error).
    static bool ReadAvailable();
    // Milliseconds until an incomplete sequence (a lone Esc) must be decided, -1 if none.
    static int PendingTimeoutMs();

    // Takes one key-down event without waiting; evNothing when none is buffered.
    static void GetKeyEvent(TEvent& event);
    // Takes one mouse event without waiting; evNothing when none is buffered.
    static void GetMouseEvent(TEvent& event);
    static bool HasEvents();

    // Puts an event into the buffer as if it had been typed (tests, and raw
    // bytes for forwarding when given).
    static void Inject(const TEvent& event, const std::string& raw = std::string());

    // During a scan, at every tick: the keys that were already buffered at the
    // previous tick and that nobody has taken are removed and their bytes
    // appended to out; mouse events are dropped. Esc is the stop key of a scan:
    // it stays until a video call takes it. Starts the next tick's mark.
    static void TakeUntakenKeys(std::string& out);
    // Forgets the tick marks (at the start of a scan).
    static void ResetTickMarks();
};
