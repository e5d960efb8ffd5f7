#pragma once
// What the link needs from the operating system, one file per platform.

#include "link/useful.h"

namespace slotex::link::platform {

// Raises the calling thread as far as the system allows towards time-critical; a refusal
// is not an error. The token tells restoreThreadPriority what to put back.
int raiseThreadPriority();
void restoreThreadPriority(int token);

// The processor clock as the system reports it.
CpuClockReading readCpuClock();

}  // namespace slotex::link::platform
