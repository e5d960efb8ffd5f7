// The loader's own CPU time per page read, against the emulated programmer on its virtual
// clock (so no real waits). A decorator around the emulated dongle times the calls that
// go into the emulator; the loader's share is the rest.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_support.h"
#include "connection/read_prog.h"
#include "link/d2xx_unit.h"
#include "link/useful.h"
#include "sim/dongle.h"
#include "sim/unit_state.h"
#include "sim/virtual_clock.h"

namespace {

using namespace slotex;
using Steady = std::chrono::steady_clock;

using bench::NoDialogs;
using bench::TimedD2xx;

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
