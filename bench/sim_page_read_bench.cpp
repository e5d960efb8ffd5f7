// Emulated page reads per second of wall time on the virtual clock: how long a test or a
// demonstration takes to copy a whole 8 MB Rover (32768 pages of 256 bytes). Each read is
// framed as a host frames it: the 'R' opcode, the request block, the fetch block, the
// end marker.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sim/dongle.h"
#include "sim/virtual_clock.h"

namespace {

using namespace slotex;

class RoverHost {
 public:
  RoverHost() : dongle_(clock_, sim::blankUnit(3)) {
    dongle_.openBySerialNumber("ZELA", handle_);
    dongle_.setLatencyTimer(handle_, 5);
    dongle_.setBitMode(handle_, 0x3B, 2);
    write({0x86, 23, 0x00, 0x85, 0x80, 0x32, 0x33, 0x82, 0x02, 0x0F});
    clock_.sleepMs(500);
    for (int i = 0; i < 256; ++i) fetch_.insert(fetch_.end(), {0x20, 0x00, 0x00});
    data_.resize(256);
  }

  bool readPage(std::uint32_t page) {
    const std::uint32_t a = page << 8;
    write({0x31, 0x00, 0x00, 'R'});
    read(1);
    write({0x11, 0x04, 0x00, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a >> 8),
           static_cast<std::uint8_t>(a >> 16), 0x00, 0x01});
    clock_.sleepMs(50);
    write(fetch_);
    clock_.sleepMs(5);
    read(256);
    write({0x20, 0x00, 0x00});
    return read(1) == 1 && data_[0] == '!';
  }

  const sim::Dongle& dongle() const { return dongle_; }
  std::uint64_t virtualMs() { return clock_.nowMs(); }

 private:
  void write(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t n = 0;
    dongle_.write(handle_, bytes, n);
  }
  std::uint32_t read(std::size_t count) {
    std::uint32_t n = 0;
    dongle_.read(handle_, std::span(data_).first(count), n);
    return n;
  }

  sim::VirtualClock clock_;
  sim::Dongle dongle_;
  link::FtHandle handle_ = 0;
  std::vector<std::uint8_t> fetch_;
  std::vector<std::uint8_t> data_;
};

void roverPageReads(benchmark::State& state) {
  RoverHost host;
  std::uint32_t page = 0;
  std::uint64_t ok = 0;
  for (auto _ : state) {
    ok += host.readPage(page) ? 1 : 0;
    page = (page + 1) % 32768;
  }
  if (ok != static_cast<std::uint64_t>(state.iterations()))
    state.SkipWithError("a page read lost its end marker");
  if (host.dongle().timingViolations() != 0) state.SkipWithError("timing violations");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  // Whole 8 MB units (32768 pages) read per second of wall time (target: more than 0.2).
  state.counters["units_per_s"] =
      benchmark::Counter(1.0 / 32768, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["virtual_ms_per_page"] =
      static_cast<double>(host.virtualMs()) / static_cast<double>(state.iterations());
}
BENCHMARK(roverPageReads);

}  // namespace

BENCHMARK_MAIN();
