#pragma once
// Processor clock and time-stamp helpers. The ISP timing converts nanoseconds into
// time-stamp cycles, so the clock rate is read once from the system (measured when the
// system will not say) and kept by the object that converts.

#include <cstdint>
#include <functional>

#include "link/clock.h"

namespace slotex::link {

// The processor's 64-bit time-stamp counter (rdtsc on x86). Where there is none, a
// monotonic nanosecond count stands in, so that the measured "clock" is 1000 MHz and
// conversions stay consistent with what this returns.
std::uint64_t ReadTimeStamp();

// What the system says about the processor clock.
struct CpuClockReading {
  enum class Kind {
    Value,       // `mhz` is the clock
    Unreadable,  // the system has no usable value: measure it
    Unavailable  // the place the value lives in cannot be opened: the clock stays 0
  };
  Kind kind = Kind::Unreadable;
  std::uint32_t mhz = 0;
};

using CpuClockSource = std::function<CpuClockReading()>;

// The platform's source: the "~MHz" registry value on Windows; cpufreq and /proc/cpuinfo on
// Linux on x86; "unreadable" elsewhere (the fallback time stamp is measured instead).
CpuClockSource systemCpuClockSource();

class CpuTiming {
 public:
  // `clock` supplies the counters, sleep and priority for the measurement.
  explicit CpuTiming(Clock& clock, CpuClockSource source = systemCpuClockSource());

  // The processor clock in MHz, read on the first call and cached with the three factors
  // below. A reading the system cannot give is measured over 200 ms and rounded.
  std::uint16_t CpuClockMHz();

  // Time-stamp cycles per microsecond over `milliseconds` of sleep at raised priority.
  double MeasureCpuMHz(std::uint32_t milliseconds);

  // `nanoseconds` in time-stamp cycles, rounded to the nearest integer (ties to even).
  // 0 while the clock is unknown (0 MHz).
  std::int64_t NanosecondsToCycles(double nanoseconds);

  // The processor's time-stamp counter, through the clock seam.
  std::uint64_t ReadTimeStamp() { return clock_.readTimeStamp(); }

  // Factors derived with the cached clock (0 while the clock is 0 MHz).
  double MsPerCycle() { return (CpuClockMHz(), msPerCycle_); }
  double UsPerCycle() { return (CpuClockMHz(), usPerCycle_); }
  double NsPerCycle() { return (CpuClockMHz(), nsPerCycle_); }

 private:
  Clock& clock_;
  CpuClockSource source_;
  bool cached_ = false;
  std::uint16_t mhz_ = 0;
  double msPerCycle_ = 0;
  double usPerCycle_ = 0;
  double nsPerCycle_ = 0;
};

}  // namespace slotex::link
