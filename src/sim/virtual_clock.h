#pragma once
// A clock that never waits: sleeping moves virtual time forward at once. The loader sleeps
// through it and the emulated hardware reads it, so the hardware can tell a wait that was
// too short, and a whole unit copy with its half hour of mandated waits runs in seconds.

#include <cstdint>
#include <vector>

#include "link/clock.h"

namespace slotex::sim {

class VirtualClock : public link::Clock {
 public:
  // Time-stamp counts per microsecond: the emulated processor runs at this many MHz.
  static constexpr std::uint64_t kTimeStampMHz = 1000;

  std::uint64_t nowMs() override { return nowUs_ / 1000; }
  std::uint64_t nowUs() override { return nowUs_; }
  void sleepMs(std::uint32_t milliseconds) override;
  std::uint64_t readTimeStamp() override { return nowUs_ * kTimeStampMHz; }
  int raiseThreadPriority() override;
  void restoreThreadPriority(int token) override;

  // For the emulated hardware: time passes while it works (a transfer, a USB frame).
  // Never moves backwards.
  void advanceToUs(std::uint64_t us) {
    if (us > nowUs_) nowUs_ = us;
  }
  void advanceUs(std::uint64_t us) { nowUs_ += us; }

  // What the loader did with the clock, for tests.
  std::uint64_t totalSleptMs() const { return totalSleptMs_; }
  std::uint32_t sleepCount() const { return sleepCount_; }
  int priorityDepth() const { return priorityDepth_; }
  // Every raise (+1) and restore (-1), in order.
  const std::vector<int>& priorityCalls() const { return priorityCalls_; }

 private:
  std::uint64_t nowUs_ = 0;
  std::uint64_t totalSleptMs_ = 0;
  std::uint32_t sleepCount_ = 0;
  int priorityDepth_ = 0;
  std::vector<int> priorityCalls_;
};

}  // namespace slotex::sim
