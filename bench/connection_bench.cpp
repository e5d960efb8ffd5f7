// The loader's own CPU time per page read, against the emulated programmer on its virtual
// clock (so no real waits). A decorator around the emulated dongle times the calls that
// go into the emulator; the loader's share is the rest.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_support.h"
#include "connection/read_prog.h"
#include "link/d2xx_unit.h"
#include "link/useful.h"
#include "no_dialogs.h"
#include "sim/dongle.h"
#include "sim/unit_state.h"
#include "sim/virtual_clock.h"

namespace {

using namespace slotex;
using Steady = std::chrono::steady_clock;

// Passes every call on and adds up the wall time spent inside.
class TimedD2xx : public link::D2xx {
 public:
  explicit TimedD2xx(link::D2xx& inner) : inner_(inner) {}
  std::chrono::nanoseconds inside{0};
  std::uint64_t calls = 0;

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

using bench::NoDialogs;

// state.range(0): programmer type. Eight-slot units read a page in two halves, as a unit
// copy does.
void BM_ReadPage(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const std::uint8_t version = type == 3 ? 130 : (type == 4 || type == 5) ? 48 : 226;
  sim::VirtualClock clock;
  sim::Dongle dongle(clock, sim::blankUnit(type, version));
  TimedD2xx timed(dongle);
  NoDialogs dialogs;
  link::D2XXUnit unit(timed, dialogs);
  link::CpuTiming timing(clock, [] {
    return link::CpuClockReading{link::CpuClockReading::Kind::Value, 1000};
  });
  connection::ProgrammerInfo info;
  connection::QuietConnectionObserver observer;
  connection::IniProgSettingsReader settings;
  auto temp = std::filesystem::temp_directory_path();
  connection::TReadProg prog(connection::ConnectionParts{unit, clock, timing, dialogs, info,
                                                         observer, settings, temp, temp});
  prog.Identify();
  prog.UnitReadMode = true;
  prog.Scratch.SetSize(info.DataflashSize);
  const bool halves = type == 2 || type == 4;
  const std::uint32_t pages = info.DataflashSize / info.PageSize;

  timed.inside = {};
  timed.calls = 0;
  std::uint32_t page = 0;
  std::uint64_t reads = 0;
  auto start = Steady::now();
  for (auto _ : state) {
    bool ok = halves ? prog.ReadPage(page, info.PageSize / 2, 1) &&
                           prog.ReadPage(page, info.PageSize / 2, 2)
                     : prog.ReadPage(page, info.PageSize, 1);
    if (!ok) state.SkipWithError("page read failed");
    page = (page + 1) % pages;
    ++reads;
  }
  const double total = std::chrono::duration<double, std::micro>(Steady::now() - start).count();
  const double inside = std::chrono::duration<double, std::micro>(timed.inside).count();
  state.counters["loader_us"] = (total - inside) / static_cast<double>(reads);
  state.counters["emulator_us"] = inside / static_cast<double>(reads);
  state.counters["d2xx_calls"] = static_cast<double>(timed.calls) / static_cast<double>(reads);
  state.counters["timing_violations"] = dongle.timingViolations();
}

BENCHMARK(BM_ReadPage)->Arg(0)->Arg(2)->Arg(3)->Arg(4)->ArgName("type");

}  // namespace
