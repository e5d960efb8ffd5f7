// What USB adds to the protocol's fixed waits, measured on the emulated dongle's USB timing
// model (virtual time, so the figures are exact and the same on every machine). The loader
// runs its real code (TReadProg) against:
//   free        the emulator without the USB model (a read costs the latency timer)
//   d2xx        the vendor driver: IN read in the background
//   libftdi     the libftdi backend's data path: IN read only inside reads
// and, for each, with the blocks exactly as composed ("as is", TReadProg::SendImmediate
// off), with send-immediate (0x87) appended to every block that a read follows (the
// loader's default), and, for single page reads and writes only, with the blocks of a page
// merged into fewer calls (hand-written sequences; the loader does not do this).
// Each figure is the modelled wall time and its share over the fixed waits the loader
// sleeps through: (wall - waits) / waits.
//
// usb_link_cost [--quick]   --quick leaves out the full-unit copy and load (32768 pages)

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connection/prog_settings.h"
#include "connection/program_entry.h"
#include "connection/read_prog.h"
#include "libftdi_sim_port.h"
#include "link/d2xx_unit.h"
#include "link/useful.h"
#include "no_dialogs.h"
#include "sim/dongle.h"
#include "sim/models.h"
#include "sim/virtual_clock.h"

namespace {

using namespace slotex;
using Bytes = std::vector<std::uint8_t>;

using bench::NoDialogs;

enum class Backend { Free, Vendor, LibFtdi };
enum class Sequence { AsIs, SendImmediate };

const char* nameOf(Backend b) {
  return b == Backend::Free ? "free" : b == Backend::Vendor ? "d2xx" : "libftdi";
}
const char* nameOf(Sequence s) {
  return s == Sequence::AsIs ? "as is" : "0x87";
}

constexpr std::uint32_t kRoverType = 3;
constexpr std::uint32_t kRoverSlots = 31;
constexpr std::uint32_t kRoverSlotPages = 264192 / 256;

// A Rover whose 31 slots all hold a program, chained as the directory expects.
sim::UnitState roverWithPrograms() {
  sim::UnitState unit = sim::blankUnit(kRoverType);
  unit.binaryPages = true;
  const auto* df = unit.dataflash;
  for (std::uint32_t slot = 0; slot < kRoverSlots; ++slot) {
    const std::uint32_t page = slot * kRoverSlotPages;
    const std::uint32_t address = page * 256;
    std::uint8_t* h = unit.dataflashData.data() +
                      address / df->binaryPageBytes * df->standardPageBytes +
                      address % df->binaryPageBytes;
    const std::uint32_t next = page + kRoverSlotPages;
    h[connection::kHeaderNextPage] = static_cast<std::uint8_t>(next);
    h[connection::kHeaderNextPage + 1] = static_cast<std::uint8_t>(next >> 8);
    h[connection::kHeaderValid] = 0;
    h[connection::kHeaderPageCount] = 4;
    h[connection::kHeaderPageCount + 1] = 0;
    std::memcpy(h + connection::kHeaderName, "BENCH", 5);
  }
  return unit;
}

// One loader on one emulated Rover behind the chosen backend and sequence.
class Rig {
 public:
  Rig(Backend backend, Sequence sequence, sim::UnitState unit)
      : dongle_(clock_, std::move(unit), options(backend)),
        libftdi_(dongle_),
        unit_(backend == Backend::LibFtdi ? static_cast<link::D2xx&>(libftdi_)
                                          : static_cast<link::D2xx&>(dongle_),
              dialogs_),
        timing_(clock_,
                [] {
                  return link::CpuClockReading{link::CpuClockReading::Kind::Value, 1000};
                }),
        prog_(connection::ConnectionParts{unit_, clock_, timing_, dialogs_, info_, observer_,
                                          settings_, folder(), folder()}) {
    prog_.SendImmediate = sequence == Sequence::SendImmediate;
  }

  static std::filesystem::path folder() { return std::filesystem::temp_directory_path(); }

  struct Figure {
    double wallMs = 0;
    double waitMs = 0;
    double share() const { return waitMs > 0 ? (wallMs - waitMs) / waitMs * 100 : 0; }
  };

  Figure measure(const std::function<void()>& step, std::uint32_t repeats = 1) {
    const std::uint64_t wall = clock_.nowUs(), slept = clock_.totalSleptMs();
    step();
    return {static_cast<double>(clock_.nowUs() - wall) / 1000 / repeats,
            static_cast<double>(clock_.totalSleptMs() - slept) / repeats};
  }

  connection::TReadProg& prog() { return prog_; }
  connection::ProgrammerInfo& info() { return info_; }
  sim::Dongle& dongle() { return dongle_; }

 private:
  static sim::DongleOptions options(Backend backend) {
    sim::DongleOptions o;
    o.usbTiming = backend == Backend::Free     ? sim::UsbTiming::Free
                  : backend == Backend::Vendor ? sim::UsbTiming::VendorDriver
                                               : sim::UsbTiming::HostDriven;
    return o;
  }

  sim::VirtualClock clock_;
  sim::Dongle dongle_;
  sim::testing::LibFtdiOnSim libftdi_;
  NoDialogs dialogs_;
  link::D2XXUnit unit_;
  link::CpuTiming timing_;
  connection::ProgrammerInfo info_;
  connection::QuietConnectionObserver observer_;
  connection::IniProgSettingsReader settings_;
  connection::TReadProg prog_;
};

struct Row {
  std::string operation;
  std::string backend;
  std::string sequence;
  Rig::Figure figure;
  std::uint32_t violations = 0;
  bool ok = true;
};

void print(const std::vector<Row>& rows) {
  std::printf(
      "| operation | backend | sequence | modelled ms | fixed waits ms | over waits |"
      " timing violations |\n|---|---|---|---:|---:|---:|---:|\n");
  for (const auto& r : rows)
    std::printf("| %s | %s | %s | %.2f | %.2f | %.1f %% | %u%s |\n", r.operation.c_str(),
                r.backend.c_str(), r.sequence.c_str(), r.figure.wallMs, r.figure.waitMs,
                r.figure.share(), r.violations, r.ok ? "" : " (FAILED)");
}

constexpr std::uint32_t kSamplePages = 256;

void loaderFigures(Backend backend, Sequence sequence, bool full, std::vector<Row>& rows) {
  auto row = [&](const char* operation, Rig& rig, Rig::Figure figure, bool ok) {
    rows.push_back({operation, nameOf(backend), nameOf(sequence), figure,
                    rig.dongle().timingViolations(), ok});
  };
  {
    Rig rig(backend, sequence, roverWithPrograms());
    bool ok = true;
    auto identify = rig.measure([&] {
      try {
        rig.prog().Identify();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "Identify: %s\n", e.what());
        ok = false;
      }
    });
    row("Identify", rig, identify, ok);
    connection::TProgramEntryList directory;
    auto read = rig.measure([&] { rig.prog().ReadDirectory(directory); });
    row("ReadDirectory, 31 slots", rig, read, directory.Count() == static_cast<int>(kRoverSlots));

    rig.prog().UnitReadMode = true;
    rig.prog().Scratch.SetSize(rig.info().DataflashSize);
    ok = true;
    auto page = rig.measure(
        [&] {
          for (std::uint32_t p = 0; p < kSamplePages; ++p)
            ok = rig.prog().ReadPage(p, rig.info().PageSize, 1) && ok;
        },
        kSamplePages);
    row("page read", rig, page, ok);

    hexfile::THexList image;
    image.SetSize(rig.info().PageSize * kSamplePages);
    for (std::uint32_t i = 0; i < image.Size(); ++i)
      image.SetValue(i, static_cast<std::uint8_t>(i));
    auto write = rig.measure(
        [&] {
          for (std::uint32_t p = 0; p < kSamplePages; ++p)
            rig.prog().WritePage(image, p, rig.info().PageSize, p * rig.info().PageSize);
        },
        kSamplePages);
    row("page write", rig, write, true);
  }
  if (!full) return;
  {
    // A whole-unit copy: identify, then every page of the 8 MB dataflash.
    Rig rig(backend, sequence, sim::blankUnit(kRoverType));
    bool ok = true;
    auto copy = rig.measure([&] {
      rig.prog().Identify();
      rig.prog().UnitReadMode = true;
      rig.prog().Scratch.SetSize(rig.info().DataflashSize);
      const std::uint32_t pages = rig.info().DataflashSize / rig.info().PageSize;
      for (std::uint32_t p = 0; p < pages; ++p)
        ok = rig.prog().ReadPage(p, rig.info().PageSize, 1) && ok;
    });
    row("full Rover copy", rig, copy, ok);
  }
  {
    // A whole-unit load: identify, then every page written (none blank).
    Rig rig(backend, sequence, sim::blankUnit(kRoverType));
    hexfile::THexList image;
    auto load = rig.measure([&] {
      rig.prog().Identify();
      image.SetSize(rig.info().DataflashSize);
      for (std::uint32_t i = 0; i < image.Size(); ++i)
        image.SetValue(i, static_cast<std::uint8_t>(i * 7 + 1));
      const std::uint32_t pages = rig.info().DataflashSize / rig.info().PageSize;
      for (std::uint32_t p = 0; p < pages; ++p)
        rig.prog().WritePage(image, p, rig.info().PageSize, p * rig.info().PageSize);
    });
    row("full Rover load", rig, load, true);
  }
}

// --- merged blocks: hand-written page sequences with fewer calls -----------------------

class RawHost {
 public:
  RawHost(Backend backend) : dongle_(clock_, sim::blankUnit(kRoverType), options(backend)) {
    dongle_.openBySerialNumber("ZELA", handle_);
    dongle_.setLatencyTimer(handle_, 1);
    dongle_.setBitMode(handle_, 0x3B, 0);
    dongle_.setBitMode(handle_, 0x3B, 2);
    write({0x86, 23, 0x00, 0x85});
    // The firmware runs: reset released, select high, as StartFirmware leaves the lines.
    dongle_.setLatencyTimer(handle_, 5);
    write({0x80, 0x16, 0x33});
    clock_.sleepMs(750);
    write({0x82, 0x02, 0x0F});
    clock_.sleepMs(300);
    write({0x80, 0x06, 0x2B});
    clock_.sleepMs(100);
  }

  static sim::DongleOptions options(Backend backend) {
    sim::DongleOptions o;
    o.usbTiming =
        backend == Backend::Vendor ? sim::UsbTiming::VendorDriver : sim::UsbTiming::HostDriven;
    return o;
  }

  void write(const Bytes& bytes) {
    std::uint32_t n = 0;
    if (libftdi()) {
      path_.write(*port_, bytes, n);
    } else {
      dongle_.write(handle_, bytes, n);
    }
  }
  Bytes read(std::size_t count) {
    Bytes in(count);
    std::uint32_t n = 0;
    if (libftdi()) {
      path_.read(*port_, in, n);
    } else {
      dongle_.read(handle_, in, n);
    }
    in.resize(n);
    return in;
  }
  void useLibFtdi() { port_.emplace(dongle_, handle_); }
  bool libftdi() const { return port_.has_value(); }

  // 'R' with the request in one block, then fetch and end marker in one block.
  bool readPage(std::uint32_t page) {
    const std::uint32_t a = page << 8;
    write({0x31, 0x00, 0x00, 'R', 0x11, 0x04, 0x00, static_cast<std::uint8_t>(a),
           static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a >> 16), 0x00, 0x01,
           0x87});
    read(1);
    clock_.sleepMs(50);
    Bytes fetch;
    for (int i = 0; i < 256; ++i) fetch.insert(fetch.end(), {0x20, 0x00, 0x00});
    fetch.insert(fetch.end(), {0x20, 0x00, 0x00, 0x87});
    write(fetch);
    clock_.sleepMs(10);  // as a unit copy waits
    const Bytes in = read(257);
    return in.size() == 257 && in[256] == '!';
  }

  // The 'W' block, then the two reply bytes and the clock-in in one block.
  void writePage(std::uint32_t page) {
    const std::uint32_t a = page << 8;
    Bytes block{0x31,
                0x05,
                0x01,
                'W',
                static_cast<std::uint8_t>(a),
                static_cast<std::uint8_t>(a >> 8),
                static_cast<std::uint8_t>(a >> 16),
                0x00,
                0x01};
    for (int i = 0; i < 256; ++i) block.push_back(static_cast<std::uint8_t>(i + page));
    block.push_back(0x87);
    write(block);
    read(262);
    clock_.sleepMs(40);
    write({0x31, 0x00, 0x00, 0xFF, 0x31, 0x00, 0x00, 0xFF, 0x20, 0x00, 0x00, 0x87});
    read(3);
  }

  Rig::Figure measure(const std::function<void()>& step, std::uint32_t repeats) {
    const std::uint64_t wall = clock_.nowUs(), slept = clock_.totalSleptMs();
    step();
    return {static_cast<double>(clock_.nowUs() - wall) / 1000 / repeats,
            static_cast<double>(clock_.totalSleptMs() - slept) / repeats};
  }
  sim::Dongle& dongle() { return dongle_; }

 private:
  sim::VirtualClock clock_;
  sim::Dongle dongle_;
  link::FtHandle handle_ = 0;
  std::optional<sim::testing::SimFtdiPort> port_;
  link::LibFtdiDataPath path_;
};

void mergedFigures(Backend backend, std::vector<Row>& rows) {
  RawHost host(backend);
  if (backend == Backend::LibFtdi) host.useLibFtdi();
  bool ok = true;
  auto read = host.measure(
      [&] {
        for (std::uint32_t p = 0; p < kSamplePages; ++p) ok = host.readPage(p) && ok;
      },
      kSamplePages);
  rows.push_back(
      {"page read", nameOf(backend), "merged + 0x87", read, host.dongle().timingViolations(), ok});
  auto write = host.measure(
      [&] {
        for (std::uint32_t p = 0; p < kSamplePages; ++p) host.writePage(p);
      },
      kSamplePages);
  rows.push_back({"page write", nameOf(backend), "merged + 0x87", write,
                  host.dongle().timingViolations(), true});
}

}  // namespace

int main(int argc, char** argv) {
  const bool full = !(argc > 1 && std::strcmp(argv[1], "--quick") == 0);
  std::vector<Row> rows;
  loaderFigures(Backend::Free, Sequence::AsIs, full, rows);
  for (Backend backend : {Backend::Vendor, Backend::LibFtdi})
    for (Sequence sequence : {Sequence::AsIs, Sequence::SendImmediate})
      loaderFigures(backend, sequence, full, rows);
  for (Backend backend : {Backend::Vendor, Backend::LibFtdi}) mergedFigures(backend, rows);
  print(rows);
  for (const auto& r : rows)
    if (!r.ok || r.violations != 0) return 1;
  return 0;
}
