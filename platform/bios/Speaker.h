// The PC speaker on a terminal: a tone is the terminal bell, the wait is real.
#pragma once

// Starts a tone: 18 Hz or less is ignored (the timer cannot make it); otherwise
// the bell rings once, when no tone is already sounding.
void Sound(unsigned hz);
// Sleeps for ms milliseconds.
void Delay(unsigned ms);
// Ends the tone.
void NoSound();
