/*
 * Wraps another D2xx so a benchmark can split its time between the caller's code and the wrapped
 * implementation. Each override forwards its arguments unchanged through timed(), which reads the
 * steady clock around the call, adds the span to inside and bumps calls. The class never resets
 * either counter, so a benchmark zeroes both just before the region it measures and subtracts
 * inside from its own total.
 */
#pragma once
// What the benchmarks against the emulated programmer share: a D2xx decorator that counts
// the calls and times the emulator's share, and dialogs that answer nothing.

#include <chrono>
#include <filesystem>

#include "link/d2xx.h"
#include "no_dialogs.h"

namespace slotex::bench {

using Steady = std::chrono::steady_clock;

// Passes every call on and adds up the wall time spent inside.
class TimedD2xx : public link::D2xx {
 public:
  // Only a reference is kept, so the wrapped object must outlive this decorator.
  explicit TimedD2xx(link::D2xx& inner) : inner_(inner) {}
  // Sums the time spent in every forwarded call, whether it succeeded or failed.
  std::chrono::nanoseconds inside{0};
  // Counts every forwarded call, whatever status it returns.
  std::uint64_t calls = 0;

  // The span also covers the lambda's forwarding call, and the status comes back exactly as the
  // wrapped method returned it.
  template <typename F>
  link::FtStatus timed(F&& f) {
    auto start = Steady::now();
    link::FtStatus s = f();
    inside += Steady::now() - start;
    ++calls;
    return s;
  }
  link::FtStatus listDeviceCount(std::uint32_t& c) override {
    return timed([&] { return inner_.listDeviceCount(c); });
  }
  link::FtStatus listDeviceByIndex(std::uint32_t i, std::uint32_t f, std::span<char> b) override {
    return timed([&] { return inner_.listDeviceByIndex(i, f, b); });
  }
  link::FtStatus openBySerialNumber(const char* s, link::FtHandle& h) override {
    return timed([&] { return inner_.openBySerialNumber(s, h); });
  }
  link::FtStatus close(link::FtHandle h) override {
    return timed([&] { return inner_.close(h); });
  }
  link::FtStatus read(link::FtHandle h, std::span<std::uint8_t> b, std::uint32_t& r) override {
    return timed([&] { return inner_.read(h, b, r); });
  }
  link::FtStatus write(link::FtHandle h, std::span<const std::uint8_t> b,
                       std::uint32_t& w) override {
    return timed([&] { return inner_.write(h, b, w); });
  }
  link::FtStatus getQueueStatus(link::FtHandle h, std::uint32_t& q) override {
    return timed([&] { return inner_.getQueueStatus(h, q); });
  }
  link::FtStatus cyclePort(link::FtHandle h) override {
    return timed([&] { return inner_.cyclePort(h); });
  }
  link::FtStatus eeRead(link::FtHandle h, link::FtProgramData& d) override {
    return timed([&] { return inner_.eeRead(h, d); });
  }
  link::FtStatus eeProgram(link::FtHandle h, const link::FtProgramData& d) override {
    return timed([&] { return inner_.eeProgram(h, d); });
  }
  link::FtStatus eeUaRead(link::FtHandle h, std::span<std::uint8_t> b, std::uint32_t& r) override {
    return timed([&] { return inner_.eeUaRead(h, b, r); });
  }
  link::FtStatus eeUaWrite(link::FtHandle h, std::span<const std::uint8_t> b) override {
    return timed([&] { return inner_.eeUaWrite(h, b); });
  }
  link::FtStatus setLatencyTimer(link::FtHandle h, std::uint8_t ms) override {
    return timed([&] { return inner_.setLatencyTimer(h, ms); });
  }
  link::FtStatus setBitMode(link::FtHandle h, std::uint8_t m, std::uint8_t mode) override {
    return timed([&] { return inner_.setBitMode(h, m, mode); });
  }

 private:
  link::D2xx& inner_;
};

}  // namespace slotex::bench
