// The main window model's own CPU time, against the emulated programmer on its virtual
// clock, so that no mandated protocol wait is in the figures:
//   StartUp      program start to the shown window (splash, start-up Read of an empty
//                Rover, window shown with the default settings), emulator included
//   FamilyDevice one familyClick and one deviceListChange, as a person picking a family
//                and then a device

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

#include "connection/prog_settings.h"
#include "link/d2xx_unit.h"
#include "link/useful.h"
#include "sim/dongle.h"
#include "sim/unit_state.h"
#include "sim/virtual_clock.h"
#include "ui/console_dialogs.h"
#include "ui/loader.h"

namespace {

using namespace slotex;

struct Bench {
  Bench() : dongle(clock, currentDongle(sim::blankUnit(3))) {}
  static sim::UnitState currentDongle(sim::UnitState unit) {
    unit.dongle.productId = 0x6010;  // no upgrade offer
    return unit;
  }
  settings::Folders folders() const {
    return {SLOTEX_DATA_SOURCE_DIR,
            std::filesystem::temp_directory_path() / "slotex-main-form-bench"};
  }

  sim::VirtualClock clock;
  sim::Dongle dongle;
  std::ostringstream sink;
  ui::ConsoleDialogs dialogs{sink, ui::QuestionPolicy::No};
  link::D2XXUnit link{dongle, dialogs};
  link::CpuTiming timing{clock, [] {
                           return link::CpuClockReading{link::CpuClockReading::Kind::Value,
                                                        sim::VirtualClock::kTimeStampMHz};
                         }};
  connection::ProgrammerInfo info;
  connection::IniProgSettingsReader progSettings;
  ui::MainFormContext context{link,         clock,     timing, dialogs, info,
                              progSettings, folders(), {},     {}};
};

void StartUp(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    ui::Loader loader(b.context);
    if (!loader.Start()) state.SkipWithError("the start-up Read did not show the window");
    benchmark::DoNotOptimize(loader.MainForm->Label9.text);
  }
}
BENCHMARK(StartUp)->Unit(benchmark::kMillisecond);

void FamilyDevice(benchmark::State& state) {
  Bench b;
  ui::Loader loader(b.context);
  if (!loader.Start()) state.SkipWithError("the start-up Read did not show the window");
  ui::TMainForm& form = *loader.MainForm;
  int family = 0;
  for (auto _ : state) {
    family = family == 0 ? 1 : 0;  // PIC18F and PIC12F-16F in turn
    form.family.itemIndex = family;
    form.familyClick();
    form.deviceList.itemIndex = 3;
    form.deviceListChange();
    benchmark::DoNotOptimize(form.Label2.text);
  }
}
BENCHMARK(FamilyDevice)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
