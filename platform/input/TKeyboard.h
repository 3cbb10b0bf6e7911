// The keyboard and mouse: bytes read from the terminal, decoded into events and
// kept in a buffer until the framework (or, while a child program runs, a video
// or tick handler) takes them. Keys keep the bytes they came from, so that a key
// the child reads is passed on to it as typed.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include "platform/base/Event.h"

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

    // While a child program runs. Keys wait here until a character of its output
    // takes them (a video handler), or until the child reads its terminal and the
    // run loop passes them on.
    static bool HasKeys();
    // Removes the first buffered key and appends its bytes to out, unless it is
    // stopCode; false when nothing was taken.
    static bool TakeKeyBytesUnless(uint16_t stopCode, std::string& out);
    // Takes the first buffered key with keyCode; false when there is none.
    static bool TakeKey(uint16_t keyCode, TEvent& event);
    // How long the first buffered key with keyCode has waited, counted from the
    // later of its arrival and the last StartRun; -1 when there is none.
    static int KeyWaitMs(uint16_t keyCode);
    // Drops the buffered mouse events (the mouse does nothing while a child runs).
    static void DropMouseEvents();
    // Drops every buffered event (keys typed during a run that nothing took).
    static void DropAll();
    // At the start of a run: keys already buffered count as typed now.
    static void StartRun();
};
