/*
 * Reads the processor time-stamp counter and turns the processor clock rate into cycle conversion
 * factors. CpuTiming asks its clock source once, measures the rate through the Clock seam when the
 * source cannot say, and caches the rate with per-cycle factors in ms, µs and ns.
 * NanosecondsToCycles and the factor getters call CpuClockMHz first, so whichever of them runs
 * first triggers the read or the 200 ms measurement.
 */
#include "link/useful.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "link/platform/platform.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define SLOTEX_HAS_RDTSC 1
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <intrin.h>
#define SLOTEX_HAS_RDTSC 1
#endif

namespace slotex::link {

std::uint64_t ReadTimeStamp() {
#ifdef SLOTEX_HAS_RDTSC
  return __rdtsc();
#else
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
#endif
}

CpuClockSource systemCpuClockSource() {
  return [] { return platform::readCpuClock(); };
}

CpuTiming::CpuTiming(Clock& clock, CpuClockSource source)
    : clock_(clock), source_(std::move(source)) {}

std::uint16_t CpuTiming::CpuClockMHz() {
  if (cached_) return mhz_;
  // An empty source gives a default reading, whose kind is Unreadable, so the clock is then
  // measured.
  CpuClockReading reading = source_ ? source_() : CpuClockReading{};
  double mhz = 0;
  switch (reading.kind) {
    case CpuClockReading::Kind::Value:
      mhz = reading.mhz;
      break;
    case CpuClockReading::Kind::Unreadable:
      // Adding 0.5 and truncating rounds the positive measurement to the nearest MHz: 2893.6
      // becomes 2894.
      mhz = std::trunc(MeasureCpuMHz(200) + 0.5);
      break;
    case CpuClockReading::Kind::Unavailable:
      mhz = 0;
      break;
  }
  // The reading is 32-bit; a value of 70000 is stored as 65535.
  mhz_ = static_cast<std::uint16_t>(std::clamp(mhz, 0.0, 65535.0));
  // A clock of 0 MHz leaves the factors at 0 instead of dividing by zero.
  if (mhz_ != 0) {
    msPerCycle_ = 0.001 / mhz_;
    usPerCycle_ = 1.0 / mhz_;
    nsPerCycle_ = 1000.0 / mhz_;
  }
  // Set even when the clock is 0, so an unavailable or failed reading is not retried.
  cached_ = true;
  return mhz_;
}

double CpuTiming::MeasureCpuMHz(std::uint32_t milliseconds) {
  std::uint64_t startUs, startCycles, endUs, endCycles;
  {
    PriorityGuard priority(clock_);
    startUs = clock_.nowUs();
    startCycles = clock_.readTimeStamp();
    clock_.sleepMs(milliseconds);
    endUs = clock_.nowUs();
    endCycles = clock_.readTimeStamp();
  }
  std::uint64_t elapsedUs = endUs - startUs;
  // A clock that did not advance would divide by zero; the result is then 0 MHz.
  if (elapsedUs == 0) return 0;
  // For example 580,000,000 cycles over 200,000 µs gives 2900.
  return static_cast<double>(endCycles - startCycles) / static_cast<double>(elapsedUs);
}

std::int64_t CpuTiming::NanosecondsToCycles(double nanoseconds) {
  CpuClockMHz();
  if (nsPerCycle_ == 0) return 0;
  if (std::isnan(nanoseconds)) return 0;
  double cycles = nanoseconds / nsPerCycle_;
  constexpr double kLimit = 9.2e18;  // inside the 64-bit range
  // The negated comparisons also catch infinities: 1e19 ns at 1000 MHz is 1e19 cycles and returns
  // the maximum.
  if (!(cycles < kLimit)) return std::numeric_limits<std::int64_t>::max();
  if (!(cycles > -kLimit)) return std::numeric_limits<std::int64_t>::min();
  // Nearest, ties to even: the processor's default rounding, so that a value halfway
  // between two cycle counts does not always round the same way.
  return static_cast<std::int64_t>(std::nearbyint(cycles));
}

}  // namespace slotex::link
