// Whole-unit copy and load of a full Rover (31 slots, 8 MB) through the main window, against
// the emulated programmer on its virtual clock. Reports the loader's CPU time (the
// benchmark's time), the protocol time the real unit would take (virtual seconds), and
// the D2XX calls per page.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench_support.h"
#include "connection/prog_settings.h"
#include "link/d2xx_unit.h"
#include "link/useful.h"
#include "sim/dongle.h"
#include "sim/unit_state.h"
#include "sim/virtual_clock.h"
#include "ui/main_form/main_form.h"
#include "ui/programmer_type_form.h"

namespace {

using namespace slotex;
namespace fs = std::filesystem;

constexpr int kRover = 3;
constexpr std::uint8_t kRoverFirmware = 130;
// One slot spans 1032 pages, so 31 slots come to 31992 pages, which is 8189952 bytes at 256 bytes
// a page.
constexpr std::uint32_t kPage = 256, kSlotPages = 1032, kSlots = 31;

// Yes to every question, No to erasing first, and the one unit file for every file dialog.
class BenchDialogs : public bench::NoDialogs {
 public:
  // Both file dialogs return this path; a benchmark must set it before it clicks Copy or Load.
  fs::path file;
  ui::Answer show(const ui::Message& m) override {
    if (m.buttons == ui::Buttons::YesNo) return ui::Answer::Yes;
    if (m.buttons == ui::Buttons::YesNoCancel) return ui::Answer::No;
    return ui::Answer::Ok;
  }
  std::optional<fs::path> openFile(const std::string&, const ui::FileFilter&,
                                   const fs::path&) override {
    return file;
  }
  std::optional<fs::path> saveFile(const std::string&, const ui::FileFilter&,
                                   const fs::path&) override {
    return file;
  }
};

// A Rover whose 31 slots are chained and whose every byte holds data, so that no page is
// left out as blank.
sim::UnitState fullRover() {
  sim::UnitState unit = sim::blankUnit(kRover, kRoverFirmware);
  // This is the same product id that main_form_bench sets so that no upgrade is offered.
  unit.dongle.productId = 0x6010;
  const auto& df = *unit.dataflash;
  for (std::uint32_t page = 0; page < kSlots * kSlotPages; ++page) {
    // Loader pages of 256 bytes within the part's binary pages.
    const std::uint64_t address = std::uint64_t{page} * kPage;
    // Splits the loader address into the part's binary page and an offset within it, then steps
    // through dataflashData at the standard page stride. For example, if binaryPageBytes were 256
    // and standardPageBytes 264, address 512 would land at byte 528.
    std::uint8_t* p = &unit.dataflashData[(address / df.binaryPageBytes) * df.standardPageBytes +
                                          address % df.binaryPageBytes];
    // Bytes hold (page + i) truncated to 8 bits, so neighbouring pages differ.
    for (std::uint32_t i = 0; i < kPage; ++i) p[i] = static_cast<std::uint8_t>(page + i);
    // The first page of each slot gets a header. Bytes 0 and 1 hold the next slot's first page,
    // little-endian, and bytes 3 and 4 hold 1032 (0x08, 0x04). For slot 0 the next page is 1032;
    // for slot 30, at page 30960, it is 31992 (0xF8, 0x7C).
    if (page % kSlotPages == 0) {
      const std::uint32_t next = page + kSlotPages;
      p[0] = next & 0xFF;
      p[1] = next >> 8;
      p[2] = 0;
      p[3] = kSlotPages & 0xFF;
      p[4] = kSlotPages >> 8;
      p[94] = 0;  // not locked
    }
  }
  return unit;
}

// The loader started on an emulated unit, read once.
struct Bench {
  // Members are built in declaration order, so clock comes before dongle, then timed and link, and
  // form comes last; reordering them would hand out references to unbuilt objects. The body reads
  // the unit once, so every Bench starts with its directory loaded.
  explicit Bench(sim::UnitState unit)
      : dongle(clock, std::move(unit)), timed(dongle), link(timed, dialogs) {
    fs::create_directories(folder);
    form.ReadProgButtonClick();
  }
  // Deletes the whole folder, including any unit file saved into it.
  ~Bench() { fs::remove_all(folder); }
  sim::VirtualClock clock;
  sim::Dongle dongle;
  bench::TimedD2xx timed;
  BenchDialogs dialogs;
  link::D2XXUnit link;
  link::CpuTiming timing{clock, [] {
                           return link::CpuClockReading{link::CpuClockReading::Kind::Value,
                                                        sim::VirtualClock::kTimeStampMHz};
                         }};
  connection::ProgrammerInfo info;
  connection::IniProgSettingsReader progSettings;
  fs::path folder = fs::temp_directory_path() / "slotex-unit-bench";
  ui::MainFormContext context{link,
                              clock,
                              timing,
                              dialogs,
                              info,
                              progSettings,
                              settings::Folders{SLOTEX_DATA_SOURCE_DIR, folder / "data"},
                              {},
                              {}};
  ui::TProgrammerTypeForm typeForm;
  ui::TMainForm form{context, typeForm};
};

// Counters are differences from the snapshot taken just before the click. Calls per page divide
// every D2xx call made during the operation by 31992.
void report(benchmark::State& state, Bench& b, std::uint64_t startMs, std::uint64_t calls,
            double pages) {
  state.counters["virtual_s"] = static_cast<double>(b.clock.nowMs() - startMs) / 1000.0;
  state.counters["d2xx_calls_per_page"] = static_cast<double>(b.timed.calls - calls) / pages;
  state.counters["pages"] = pages;
  state.counters["timing_violations"] = b.dongle.timingViolations();
}

void BM_RoverCopyUnit(benchmark::State& state) {
  for (auto _ : state) {
    // Building the emulator and the start-up read are kept out of the timed region.
    state.PauseTiming();
    Bench b(fullRover());
    if (b.form.Directory.Count() != static_cast<int>(kSlots)) {
      state.SkipWithError(("the unit shows " + std::to_string(b.form.Directory.Count()) +
                           " slots, not 31: " + b.form.Label9.text)
                              .c_str());
      return;
    }
    b.dialogs.file = b.folder / "unit.prg";
    const std::uint64_t start = b.clock.nowMs(), calls = b.timed.calls;
    state.ResumeTiming();
    b.form.CopyButtonClick();
    state.PauseTiming();
    // A successful copy is judged only by whether the unit file exists.
    if (!fs::exists(b.dialogs.file)) {
      state.SkipWithError("no unit file");
      return;
    }
    report(state, b, start, calls, kSlots * kSlotPages);
    state.ResumeTiming();
  }
}

void BM_RoverLoadUnit(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    fs::path prg;
    {
      // This source Bench removes its folder when the block ends, so its unit file is copied out
      // to prg before that happens.
      Bench source(fullRover());
      source.dialogs.file = source.folder / "unit.prg";
      source.form.CopyButtonClick();
      prg = fs::temp_directory_path() / "slotex-unit-bench.prg";
      fs::copy_file(source.dialogs.file, prg, fs::copy_options::overwrite_existing);
    }
    sim::UnitState blank = sim::blankUnit(kRover, kRoverFirmware);
    blank.dongle.productId = 0x6010;
    Bench b(std::move(blank));
    b.dialogs.file = prg;
    const std::uint64_t start = b.clock.nowMs(), calls = b.timed.calls;
    state.ResumeTiming();
    b.form.LoadButtonClick();
    state.PauseTiming();
    // The load counts as successful if the reread directory shows all 31 slots.
    if (b.form.Directory.Count() != static_cast<int>(kSlots)) {
      state.SkipWithError("the unit was not loaded");
      return;
    }
    report(state, b, start, calls, kSlots * kSlotPages);
    fs::remove(prg);
    state.ResumeTiming();
  }
}

// Each benchmark runs once, timing the CPU of the whole process in seconds.
BENCHMARK(BM_RoverCopyUnit)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(BM_RoverLoadUnit)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
