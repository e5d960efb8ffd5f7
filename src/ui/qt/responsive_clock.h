#pragma once
// A clock that keeps the window alive through the protocol's long waits: the protocol runs on
// the window's thread, so a wait is cut into slices with the pending events run between
// them. Time itself comes from the clock it wraps (the emulator's virtual clock, or the real
// one).

#include <functional>

#include "link/clock.h"

namespace slotex::ui::qt {

class ResponsiveClock : public link::Clock {
 public:
  // `pump` runs the pending events; it is called at most once per `sliceMs` of real time.
  ResponsiveClock(link::Clock& inner, std::function<void()> pump, std::uint32_t sliceMs = 40);

  std::uint64_t nowMs() override { return inner_.nowMs(); }
  std::uint64_t nowUs() override { return inner_.nowUs(); }
  void sleepMs(std::uint32_t milliseconds) override;
  std::uint64_t readTimeStamp() override { return inner_.readTimeStamp(); }
  int raiseThreadPriority() override { return inner_.raiseThreadPriority(); }
  void restoreThreadPriority(int token) override { inner_.restoreThreadPriority(token); }

  // Runs the events when a slice of real time has passed since they last ran.
  void pumpIfDue();

 private:
  link::Clock& inner_;
  std::function<void()> pump_;
  std::uint32_t sliceMs_;
  std::uint64_t lastPumpNs_ = 0;
};

}  // namespace slotex::ui::qt
