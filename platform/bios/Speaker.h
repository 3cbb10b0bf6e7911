// The PC speaker on a terminal: a tone is the terminal bell, which rings after
// the frame it belongs to is shown; nothing waits for it.
#pragma once

// Starts a tone: 18 Hz or less is ignored (the timer cannot make it); otherwise
// the bell is asked for once, when no tone is already sounding.
void Sound(unsigned hz);
// Sleeps for ms milliseconds.
void Delay(unsigned ms);
// Ends the tone.
void NoSound();
