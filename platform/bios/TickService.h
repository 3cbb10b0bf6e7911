// The timer tick slot (INT 1Ch): a replaceable handler that the program run loop
// calls every tick while a child program runs.
#pragma once

using TTickHandler = void (*)();

TTickHandler GetTickVector();
void SetTickVector(TTickHandler handler);  // null puts the platform's service back
void BiosTickService();                    // the default handler: does nothing

constexpr int kTickMs = 55;  // about 18.2 ticks a second
