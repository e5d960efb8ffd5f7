#include "ui/qt/responsive_clock.h"

#include <algorithm>
#include <chrono>

namespace slotex::ui::qt {

namespace {

// The pump is paced by the wall clock, whatever clock the protocol waits on: an emulated
// wait takes no real time and needs no repaint.
std::uint64_t wallNs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

ResponsiveClock::ResponsiveClock(link::Clock& inner, std::function<void()> pump,
                                 std::uint32_t sliceMs)
    : inner_(inner), pump_(std::move(pump)), sliceMs_(std::max<std::uint32_t>(sliceMs, 1)) {}

void ResponsiveClock::pumpIfDue() {
  const std::uint64_t now = wallNs();
  if (now - lastPumpNs_ < std::uint64_t{sliceMs_} * 1'000'000) return;
  lastPumpNs_ = now;
  if (pump_) pump_();
}

void ResponsiveClock::sleepMs(std::uint32_t milliseconds) {
  // Short waits (the page timings) go through whole: the events run between them.
  while (milliseconds > sliceMs_) {
    inner_.sleepMs(sliceMs_);
    milliseconds -= sliceMs_;
    pumpIfDue();
  }
  inner_.sleepMs(milliseconds);
  pumpIfDue();
}

}  // namespace slotex::ui::qt
