/*
 * Sleeps here need no finer tick, so construction reports it granted.
 */
#include "link/platform/timer_resolution.h"

namespace slotex::link::platform {

TimerResolution::TimerResolution() : raised_(true) {}
TimerResolution::~TimerResolution() = default;

}  // namespace slotex::link::platform
