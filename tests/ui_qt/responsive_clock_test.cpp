// The clock that lets the window's events run during the protocol's long waits.

#include "ui/qt/responsive_clock.h"

#include <gtest/gtest.h>

#include "link/real_clock.h"
#include "sim/virtual_clock.h"

namespace slotex::ui::qt {
namespace {

TEST(ResponsiveClock, ALongWaitRunsEventsBetweenSlicesAndWaitsTheWholeTime) {
  link::RealClock real;
  int pumps = 0;
  ResponsiveClock clock(
      real, [&] { ++pumps; }, 40);
  const auto start = real.nowMs();
  clock.sleepMs(200);
  EXPECT_GE(real.nowMs() - start, 200u);
  // Every 40 ms slice of real waiting is followed by the events.
  EXPECT_GE(pumps, 4);
}

TEST(ResponsiveClock, EmulatedWaitsPassExactlyAndCostNoRepaints) {
  sim::VirtualClock time;
  int pumps = 0;
  ResponsiveClock clock(
      time, [&] { ++pumps; }, 40);
  const auto start = time.nowUs();
  for (int i = 0; i < 1000; ++i) clock.sleepMs(1000);  // the erase polls of a full unit
  EXPECT_EQ(time.nowUs() - start, 1000u * 1000 * 1000);
  // No real time passed, so the events ran no more than a handful of times.
  EXPECT_LE(pumps, 5);
}

}  // namespace
}  // namespace slotex::ui::qt
