#pragma once
// While one of these lives, the system timer ticks every millisecond. Windows otherwise
// rounds every sleep up to its 15.6 ms tick, which would stretch the protocol's 5, 10, 40
// and 50 ms waits by a third or more on every page. Elsewhere sleeps are already precise
// and this does nothing.

#include <memory>

namespace slotex::link::platform {

class TimerResolution {
 public:
  TimerResolution();
  ~TimerResolution();
  TimerResolution(const TimerResolution&) = delete;
  TimerResolution& operator=(const TimerResolution&) = delete;

  // The system granted the finer tick (always true where nothing needs changing).

 private:
  bool raised_ = false;
};

// Holds the finer tick while a backend has any device open: a link session.
class TimerResolutionWhileOpen {
 public:
  void update(bool anyOpen) {
    if (anyOpen && !held_) held_ = std::make_unique<TimerResolution>();
    if (!anyOpen) held_.reset();
  }
  bool held() const { return held_ != nullptr; }

 private:
  std::unique_ptr<TimerResolution> held_;
};

}  // namespace slotex::link::platform
