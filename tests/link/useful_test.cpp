/*
 * Tests CpuTiming, which gets the CPU clock in MHz from a CpuClockSource once and caches it,
 * measures it against the time stamp over a sleep when the source says Unreadable, and converts
 * nanoseconds to cycles from it. It also tests RealClock and PriorityGuard against the running
 * system. SteppingClock makes measurement exact: a sleep only advances `us`, and the time stamp is
 * `us * cyclesPerUs`, so the measured MHz equals `cyclesPerUs`.
 */
#include "link/useful.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "link/real_clock.h"

namespace slotex::testing {
namespace {

using link::CpuClockReading;
using link::CpuTiming;

// A clock whose time stamp runs at `cyclesPerUs` and whose sleeps take no time.
class SteppingClock : public link::Clock {
 public:
  double cyclesPerUs = 1000;
  std::uint64_t us = 1'000'000;
  std::vector<std::uint32_t> sleeps;
  // Counts calls to raiseThreadPriority; `restored` keeps each token handed back, in order.
  int raised = 0;
  std::vector<int> restored;
  // Set at each sleep: true when more raises than restores have happened, i.e. a raise was still
  // in force.
  bool raisedDuringSleep = false;

  std::uint64_t nowMs() override { return us / 1000; }
  std::uint64_t nowUs() override { return us; }
  void sleepMs(std::uint32_t ms) override {
    sleeps.push_back(ms);
    raisedDuringSleep = raised > static_cast<int>(restored.size());
    us += std::uint64_t{ms} * 1000;
  }
  std::uint64_t readTimeStamp() override { return static_cast<std::uint64_t>(us * cyclesPerUs); }
  // Tokens run 41, 42, and so on, so the first raise hands out 41.
  int raiseThreadPriority() override { return 40 + ++raised; }
  void restoreThreadPriority(int token) override { restored.push_back(token); }
};

// Returns a fixed reading and counts how often CpuTiming asks for it.
struct CountingSource {
  int reads = 0;
  CpuClockReading reading;
  link::CpuClockSource source() {
    return [this] {
      ++reads;
      return reading;
    };
  }
};

// A Value reading is used as is, with no sleep, and later calls and conversions reuse the cached
// value.
TEST(CpuClock, ReadsTheSystemOnceAndCaches) {
  SteppingClock clock;
  CountingSource system{0, {CpuClockReading::Kind::Value, 2600}};
  CpuTiming timing(clock, system.source());
  EXPECT_EQ(timing.CpuClockMHz(), 2600);
  EXPECT_EQ(timing.CpuClockMHz(), 2600);
  timing.NanosecondsToCycles(1000);
  EXPECT_EQ(system.reads, 1);
  EXPECT_TRUE(clock.sleeps.empty());
}

// At 1000 MHz one nanosecond is one cycle, so 43478 ns gives 43478 cycles, and the conversion
// alone fills the cache.
TEST(CpuClock, ConversionFillsTheCacheFirst) {
  SteppingClock clock;
  CountingSource system{0, {CpuClockReading::Kind::Value, 1000}};
  CpuTiming timing(clock, system.source());
  EXPECT_EQ(timing.NanosecondsToCycles(43478), 43478);
  EXPECT_EQ(timing.CpuClockMHz(), 1000);
  EXPECT_EQ(system.reads, 1);
}

// At 2000 MHz a cycle takes 0.5 ns, which is 1/2000 µs and 0.001/2000 ms.
TEST(CpuClock, DerivesTheThreeFactors) {
  SteppingClock clock;
  CountingSource system{0, {CpuClockReading::Kind::Value, 2000}};
  CpuTiming timing(clock, system.source());
  EXPECT_DOUBLE_EQ(timing.MsPerCycle(), 0.001 / 2000);
  EXPECT_DOUBLE_EQ(timing.UsPerCycle(), 1.0 / 2000);
  EXPECT_DOUBLE_EQ(timing.NsPerCycle(), 0.5);
}

// Measurement sleeps 200 ms: 200,000 µs times 1234.4 cycles per µs, divided by 200,000 µs, gives
// 1234.4, which rounds to 1234. The second call reads the cache, so there is no second sleep.
TEST(CpuClock, UnreadableValueIsMeasuredOverTwoHundredMilliseconds) {
  SteppingClock clock;
  clock.cyclesPerUs = 1234.4;
  CountingSource system{0, {CpuClockReading::Kind::Unreadable, 0}};
  CpuTiming timing(clock, system.source());
  EXPECT_EQ(timing.CpuClockMHz(), 1234);
  EXPECT_EQ(clock.sleeps, std::vector<std::uint32_t>{200});
  EXPECT_EQ(timing.CpuClockMHz(), 1234);
  EXPECT_EQ(clock.sleeps.size(), 1u);
}

TEST(CpuClock, MeasuredValueIsRoundedHalfUp) {
  SteppingClock clock;
  clock.cyclesPerUs = 1234.5;
  CountingSource system{0, {CpuClockReading::Kind::Unreadable, 0}};
  CpuTiming timing(clock, system.source());
  EXPECT_EQ(timing.CpuClockMHz(), 1235);
}

// Unavailable is not measured; the MHz stays 0, and every conversion and factor built from it is
// 0.
TEST(CpuClock, UnavailableSourceLeavesZeroAndConvertsToZero) {
  SteppingClock clock;
  CountingSource system{0, {CpuClockReading::Kind::Unavailable, 0}};
  CpuTiming timing(clock, system.source());
  EXPECT_EQ(timing.CpuClockMHz(), 0);
  EXPECT_EQ(timing.NanosecondsToCycles(1'000'000), 0);
  EXPECT_EQ(timing.NsPerCycle(), 0);
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(system.reads, 1);
}

TEST(CpuClock, MeasurementRaisesPriorityForTheSleepAndRestoresIt) {
  SteppingClock clock;
  clock.cyclesPerUs = 3000;
  // An empty source is enough, because MeasureCpuMHz only uses the clock.
  CpuTiming timing(clock, {});
  // Over 50 ms the stamp moves 50,000 µs × 3000 = 150,000,000 cycles, giving 3000 MHz.
  EXPECT_DOUBLE_EQ(timing.MeasureCpuMHz(50), 3000.0);
  EXPECT_EQ(clock.sleeps, std::vector<std::uint32_t>{50});
  EXPECT_TRUE(clock.raisedDuringSleep);
  EXPECT_EQ(clock.restored, std::vector<int>{41});
}

TEST(CpuClock, MeasurementOfNoTimeGivesZero) {
  SteppingClock clock;
  CpuTiming timing(clock, {});
  EXPECT_EQ(timing.MeasureCpuMHz(0), 0.0);
}

// At 3 MHz, 1166 ns is 3.498 cycles (rounds to 3) and 1167 ns is 3.501 (rounds to 4).
TEST(NanosecondsToCycles, RoundsToTheNearestCycle) {
  SteppingClock clock;
  CountingSource system{0, {CpuClockReading::Kind::Value, 3}};  // 333.3 ns a cycle
  CpuTiming timing(clock, system.source());
  EXPECT_EQ(timing.NanosecondsToCycles(1000), 3);
  EXPECT_EQ(timing.NanosecondsToCycles(1166), 3);  // 3.498
  EXPECT_EQ(timing.NanosecondsToCycles(1167), 4);  // 3.501
  EXPECT_EQ(timing.NanosecondsToCycles(0), 0);
}

// Exact halves round to the even cycle: 0.5→0, 1.5→2, 2.5→2, 3.5→4.
TEST(NanosecondsToCycles, TiesGoToTheEvenCycle) {
  SteppingClock clock;
  CountingSource system{0, {CpuClockReading::Kind::Value, 2}};  // 500 ns a cycle
  CpuTiming timing(clock, system.source());
  EXPECT_EQ(timing.NanosecondsToCycles(250), 0);   // 0.5
  EXPECT_EQ(timing.NanosecondsToCycles(750), 2);   // 1.5
  EXPECT_EQ(timing.NanosecondsToCycles(1250), 2);  // 2.5
  EXPECT_EQ(timing.NanosecondsToCycles(1750), 4);  // 3.5
}

TEST(NanosecondsToCycles, TheConnectionsBitTime) {
  SteppingClock clock;
  CountingSource system{0, {CpuClockReading::Kind::Value, 2600}};
  CpuTiming timing(clock, system.source());
  // 43,478 ns at 2.6 GHz: 113,042.8 cycles
  EXPECT_EQ(timing.NanosecondsToCycles(43478), 113043);
}

// Results past the int64 range saturate at INT64_MAX or INT64_MIN; 1e12 ns at 65535 MHz is 1e12 ×
// 65535 / 1000 = 65,535,000,000,000 exactly.
TEST(NanosecondsToCycles, LargeValuesDoNotOverflow) {
  SteppingClock clock;
  CountingSource system{0, {CpuClockReading::Kind::Value, 65535}};
  CpuTiming timing(clock, system.source());
  EXPECT_EQ(timing.NanosecondsToCycles(1e30), INT64_MAX);
  EXPECT_EQ(timing.NanosecondsToCycles(-1e30), INT64_MIN);
  EXPECT_EQ(timing.NanosecondsToCycles(1e12), 65'535'000'000'000);
}

// 65535 is the largest clock kept, so the overflow test above uses the largest possible rate.
TEST(CpuClock, ValuesAboveSixteenBitsAreClamped) {
  SteppingClock clock;
  CountingSource system{0, {CpuClockReading::Kind::Value, 100000}};
  CpuTiming timing(clock, system.source());
  EXPECT_EQ(timing.CpuClockMHz(), 65535);
}

// The real source must give either a Value in 1..65535 or Unreadable; Unavailable fails this test.
TEST(SystemClock, GivesAUsableReading) {
  CpuClockReading reading = link::systemCpuClockSource()();
  if (reading.kind == CpuClockReading::Kind::Value) {
    EXPECT_GE(reading.mhz, 1u);
    EXPECT_LT(reading.mhz, 65536u);
  } else {
    EXPECT_EQ(reading.kind, CpuClockReading::Kind::Unreadable);
  }
}

TEST(RealClock, TimeStampAndClockMoveForward) {
  link::RealClock clock;
  auto t0 = clock.readTimeStamp();
  auto ms0 = clock.nowMs();
  auto us0 = clock.nowUs();
  clock.sleepMs(5);
  EXPECT_GT(clock.readTimeStamp(), t0);
  EXPECT_GE(clock.nowMs(), ms0 + 5);
  EXPECT_GE(clock.nowUs(), us0 + 5000);
  EXPECT_GE(link::ReadTimeStamp(), t0);
}

#ifdef __linux__
// The calling thread's scheduling as the system reports it: policy, real-time priority, nice.
std::array<int, 3> threadScheduling() {
  int policy = 0;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &policy, &param);
  // getpriority can return -1 as a valid nice value, so errno is cleared first to keep it
  // meaningful.
  errno = 0;
  // On Linux, PRIO_PROCESS with a kernel thread id addresses that single thread, so this reads the
  // calling thread's nice value.
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  return {policy, param.sched_priority, nice};
}
#endif

// Whether or not the raise succeeds, the thread's policy, priority and nice must be the same after
// restore, both for the guard's scope and for an explicit raise and restore.
TEST(RealClock, PriorityRaiseIsBestEffortAndRestored) {
  link::RealClock clock;
#ifdef __linux__
  const auto before = threadScheduling();
#endif
  { link::PriorityGuard guard(clock); }
#ifdef __linux__
  EXPECT_EQ(threadScheduling(), before);
#endif
  // A second round must work the same way after the first was restored.
  int token = clock.raiseThreadPriority();
  clock.restoreThreadPriority(token);
#ifdef __linux__
  EXPECT_EQ(threadScheduling(), before);
#endif
}

// Wide bounds, because the real time stamp over a 20 ms sleep depends on the machine.
TEST(RealClock, MeasuresAPlausibleClock) {
  link::RealClock clock;
  CpuTiming timing(clock, [] { return CpuClockReading{CpuClockReading::Kind::Unreadable, 0}; });
  double mhz = timing.MeasureCpuMHz(20);
  EXPECT_GT(mhz, 1.0);
  EXPECT_LT(mhz, 100000.0);
}

}  // namespace
}  // namespace slotex::testing
