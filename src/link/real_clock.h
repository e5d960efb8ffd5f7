#pragma once
// The clock of the real world: steady time, real sleeps, the processor's time stamp and
// the operating system's thread priority.

#include <chrono>

#include "link/clock.h"

namespace slotex::link {

class RealClock : public Clock {
 public:
  RealClock();

  std::uint64_t nowMs() override;
  std::uint64_t nowUs() override;
  void sleepMs(std::uint32_t milliseconds) override;
  std::uint64_t readTimeStamp() override;
  int raiseThreadPriority() override;
  void restoreThreadPriority(int token) override;

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace slotex::link
