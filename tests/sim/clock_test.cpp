/*
 * Checks VirtualClock. Sleeping moves simulated time at once and is counted, time stamps are
 * microseconds times kTimeStampMHz, and advanceToUs never moves time back. Each PriorityGuard
 * records a raise and a matching restore.
 */
#include <gtest/gtest.h>

#include "sim/virtual_clock.h"

namespace slotex::sim {
namespace {

TEST(VirtualClock, SleepingMovesTimeAtOnceAndTimeStampsFollow) {
  VirtualClock clock;
  clock.sleepMs(750);
  clock.advanceUs(250);
  EXPECT_EQ(clock.nowMs(), 750u);
  EXPECT_EQ(clock.nowUs(), 750'250u);
  EXPECT_EQ(clock.readTimeStamp(), 750'250u * VirtualClock::kTimeStampMHz);
  EXPECT_EQ(clock.totalSleptMs(), 750u);
  EXPECT_EQ(clock.sleepCount(), 1u);
  clock.advanceToUs(10);  // never backwards
  EXPECT_EQ(clock.nowUs(), 750'250u);
}

TEST(VirtualClock, RecordsPriorityRaisesAndRestores) {
  VirtualClock clock;
  {
    link::PriorityGuard guard(clock);
    EXPECT_EQ(clock.priorityDepth(), 1);
  }
  EXPECT_EQ(clock.priorityDepth(), 0);
  EXPECT_EQ(clock.priorityCalls(), (std::vector<int>{+1, -1}));
}

}  // namespace
}  // namespace slotex::sim
