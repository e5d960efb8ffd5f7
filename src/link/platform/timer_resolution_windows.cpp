// The multimedia timer header needs the types windows.h declares: windows.h comes first.
// clang-format off
#include <windows.h>
#include <timeapi.h>
// clang-format on

#include "link/platform/timer_resolution.h"

namespace slotex::link::platform {

// Every timeBeginPeriod needs its own timeEndPeriod with the same value.
TimerResolution::TimerResolution() : raised_(timeBeginPeriod(1) == TIMERR_NOERROR) {}

TimerResolution::~TimerResolution() {
  if (raised_) timeEndPeriod(1);
}

}  // namespace slotex::link::platform
