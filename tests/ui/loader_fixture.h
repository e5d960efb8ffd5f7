#pragma once
// The loader's windows started against an emulated programmer on a virtual clock, with the
// installed data files and a scripted person: what a technician at the bench would see,
// without a screen.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "connection/emulated_unit.h"
#include "connection/prog_settings.h"
#include "link/d2xx_unit.h"
#include "link/useful.h"
#include "scripted_dialogs.h"
#include "sim/dongle.h"
#include "sim/unit_state.h"
#include "sim/virtual_clock.h"
#include "slots/slot_build.h"
#include "stored_header.h"
#include "test_files.h"
#include "ui/loader.h"

namespace slotex::testing {

// Loader page size and slot length in pages of each type, as identification settles them.
inline std::uint32_t loaderPageBytes(int type) {
  return type == 3 ? 256 : (type == 2 || type == 4) ? 512 : 264;
}
inline std::uint32_t slotPages(int type) {
  return type == 3 ? 1032 : (type == 2 || type == 4) ? 512 : 1024;
}

// A stored slot header with a name (slot number, blank, description), a file and a device;
// the supply voltage byte erased, as the units leave it.
inline connection::SlotHeader slotHeader(std::uint16_t next, std::uint16_t pages,
                                         const std::string& name, const std::string& file,
                                         const std::string& device) {
  connection::SlotHeader h = storedHeader(next, pages, name, file, device);
  h[offset::kVoltage] = 0xFF;
  return h;
}

// Scripted dialogs that can also act while a box is up, as a person does.
class BenchDialogs : public ScriptedDialogs {
 public:
  std::function<void(const ui::Message&)> onShow;
  ui::Answer show(const ui::Message& message) override {
    if (onShow) onShow(message);
    return ScriptedDialogs::show(message);
  }
};

struct LoaderFixture {
  // `people` replaces the scripted dialogs (the command-line driver brings its own).
  explicit LoaderFixture(sim::UnitState unit, sim::DongleOptions options = {},
                         ui::Dialogs* people = nullptr)
      : dongle(clock, std::move(unit), options), boxes(people ? *people : dialogs) {
    const std::filesystem::path data = SLOTEX_DATA_SOURCE_DIR;
    std::filesystem::create_directories(programFolder());
    std::filesystem::copy(data, programFolder(), std::filesystem::copy_options::recursive);
  }
  // A blank unit of `type` running the firmware the installation expects, on a dongle that
  // already has the current USB identity (no upgrade offer).
  explicit LoaderFixture(int type, sim::DongleOptions options = {}, ui::Dialogs* people = nullptr)
      : LoaderFixture(currentDongle(sim::blankUnit(type, expectedVersion(type))), options, people) {
  }
  static sim::UnitState currentDongle(sim::UnitState unit) {
    unit.dongle.productId = 0x6010;
    return unit;
  }
  LoaderFixture(const LoaderFixture&) = delete;
  LoaderFixture& operator=(const LoaderFixture&) = delete;
  ~LoaderFixture() {
    EXPECT_EQ(dongle.timingViolations(), 0u);
    EXPECT_TRUE(dialogs.answers.empty()) << "answers left unused";
  }

  std::filesystem::path programFolder() const { return dir.path() / "program"; }
  std::filesystem::path dataFolder() const { return dir.path() / "data"; }
  std::filesystem::path settingsFile() const { return dataFolder() / "setting.ini"; }

  // Puts a slot header at a loader page of the emulated dataflash.
  void putHeader(std::uint32_t page, const connection::SlotHeader& header) {
    sim::UnitState& u = dongle.unit();
    const std::uint64_t address = std::uint64_t{page} * loaderPageBytes(u.type);
    std::size_t at = page * u.dataflash->standardPageBytes;
    if (u.binaryPages)
      at = (address / u.dataflash->binaryPageBytes) * u.dataflash->standardPageBytes +
           address % u.dataflash->binaryPageBytes;
    ASSERT_LE(at + header.size(), u.dataflashData.size());
    std::memcpy(&u.dataflashData[at], header.data(), header.size());
  }
  // Puts `count` chained slots "001 Job1" ... into a multi-slot unit.
  void putSlots(int count, std::uint8_t lastLock = 0) {
    const int type = dongle.unit().type;
    for (int i = 0; i < count; ++i) {
      const std::uint32_t start = i * slotPages(type);
      char name[40];
      std::snprintf(name, sizeof name, "%03d Job%d", i + 1, i + 1);
      auto h = slotHeader(start + slotPages(type), slotPages(type), name,
                          "job" + std::to_string(i + 1) + ".hex", "PIC18F452");
      if (i == count - 1) h[offset::kLock] = lastLock;
      putHeader(start, h);
    }
  }

  // Adds a device section to the installed DEVICES.INI (before start()).
  void addDevice(const std::string& section) {
    std::ofstream out(programFolder() / "DEVICES.INI", std::ios::app);
    out << "\r\n" << section;
  }

  bool start() { return loader.Start(); }
  ui::TMainForm& form() { return *loader.MainForm; }

  sim::VirtualClock clock;
  sim::Dongle dongle;
  BenchDialogs dialogs;
  ui::Dialogs& boxes;  // the dialogs the loader uses
  link::D2XXUnit link{dongle, boxes};
  link::CpuTiming timing{clock, [] {
                           return link::CpuClockReading{link::CpuClockReading::Kind::Value,
                                                        sim::VirtualClock::kTimeStampMHz};
                         }};
  connection::ProgrammerInfo info;
  connection::IniProgSettingsReader progSettings;
  TempDir dir;
  ui::MainFormContext context{link,
                              clock,
                              timing,
                              boxes,
                              info,
                              progSettings,
                              settings::Folders{dir.path() / "program", dir.path() / "data"},
                              {},
                              {}};
  ui::Loader loader{context};
};

}  // namespace slotex::testing
