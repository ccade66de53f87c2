// The upload timer's 2 ms period restarts at the end of each tick, so every wake-up that comes
// late lengthens the update. Linux lets a thread's timed waits end up to 50 us late by default
// (timer slack, to bunch wake-ups together); over 3,584 ticks that is a good part of the
// program's own cost. The thread that runs a loop asks for its waits to end on time.
#pragma once

#include <sys/prctl.h>

namespace zrflash::platform::linux_port {

// For the calling thread. False when the system refused: its waits then merely end a little later.
inline bool AskForPreciseWakeUps() { return ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0; }

}  // namespace zrflash::platform::linux_port
