// The processor clock on Linux. The time-stamp counter runs at the processor's nominal
// rate, so the nominal (base) frequency is the best reading; "cpu MHz" of /proc/cpuinfo
// follows the current frequency on some kernels and comes second; the highest frequency
// (a longer wait rather than a shorter one) comes third. Off x86 the time stamp is a
// nanosecond count that has nothing to do with the processor clock, so it is measured.

#include <cmath>
#include <fstream>
#include <optional>
#include <string>

#include "link/platform/platform.h"

namespace slotex::link::platform {

namespace {

std::optional<double> readKHz(const char* path) {
  std::ifstream in(path);
  double khz = 0;
  if (in >> khz && khz > 0) return khz;
  return std::nullopt;
}

std::optional<double> readCpuInfoMHz() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cpu MHz", 0) != 0) continue;
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    try {
      double mhz = std::stod(line.substr(colon + 1));
      if (mhz > 0) return mhz;
    } catch (...) {
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

CpuClockReading readCpuClock() {
#if defined(__x86_64__) || defined(__i386__)
  std::optional<double> mhz;
  if (auto khz = readKHz("/sys/devices/system/cpu/cpu0/cpufreq/base_frequency")) {
    mhz = *khz / 1000.0;
  } else if (auto info = readCpuInfoMHz()) {
    mhz = *info;
  } else if (auto max = readKHz("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")) {
    mhz = *max / 1000.0;
  }
  if (mhz && *mhz >= 1 && *mhz < 65536) {
    return {CpuClockReading::Kind::Value, static_cast<std::uint32_t>(std::lround(*mhz))};
  }
#endif
  return {CpuClockReading::Kind::Unreadable, 0};
}

}  // namespace slotex::link::platform
