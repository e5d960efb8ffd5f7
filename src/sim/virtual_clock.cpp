/*
 * Sleeping adds the requested milliseconds to virtual time at once and tallies them; priority
 * raises and restores only log their order and track nesting depth.
 */
#include "sim/virtual_clock.h"

namespace slotex::sim {

void VirtualClock::sleepMs(std::uint32_t milliseconds) {
  nowUs_ += std::uint64_t{milliseconds} * 1000;
  totalSleptMs_ += milliseconds;
  ++sleepCount_;
}

int VirtualClock::raiseThreadPriority() {
  priorityCalls_.push_back(+1);
  return priorityDepth_++;
}

void VirtualClock::restoreThreadPriority(int token) {
  priorityCalls_.push_back(-1);
  priorityDepth_ = token;
}

}  // namespace slotex::sim
