#include <timeapi.h>
#include <windows.h>

#include "link/platform/timer_resolution.h"

namespace slotex::link::platform {

// Every timeBeginPeriod needs its own timeEndPeriod with the same value.
TimerResolution::TimerResolution() : raised_(timeBeginPeriod(1) == TIMERR_NOERROR) {}

TimerResolution::~TimerResolution() {
  if (raised_) timeEndPeriod(1);
}

}  // namespace slotex::link::platform
