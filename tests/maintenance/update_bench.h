#pragma once
// An emulated programmer with the loader's connection pieces around it, for the ISP
// operations, the firmware update and the dongle switches. Every transfer goes through a
// recording D2xx, so tests can compare the bytes on the wire; the emulator says what the
// controller actually took and whether any wait was too short.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "connection/read_prog.h"
#include "emulated_bench.h"
#include "hexfile/hex_list.h"
#include "link/d2xx_unit.h"
#include "link/recording_d2xx.h"
#include "link/useful.h"
#include "maintenance/firmware_file.h"
#include "memory_settings.h"
#include "scripted_dialogs.h"
#include "sim/dongle.h"
#include "sim/models.h"
#include "sim/unit_state.h"
#include "sim/virtual_clock.h"
#include "test_files.h"

namespace slotex::testing {

using Bytes = std::vector<std::uint8_t>;

// An observer that counts the dongle upgrade offers and can ask for a forced update.
class TestObserver : public connection::QuietConnectionObserver {
 public:
  bool forceUpdate = false;
  bool forceUpdateRequested() override { return forceUpdate; }
  void forceUpdateOff() override { forceUpdate = false; }
};

struct EmulatedUnit : EmulatedBench<TestObserver> {
  explicit EmulatedUnit(sim::UnitState unit, sim::DongleOptions options = {})
      : EmulatedBench(std::move(unit), options) {
    std::filesystem::create_directories(programFolder() / "FirmWare");
  }

  // The session's pieces with the program folder as it stands now (tests move it) and,
  // when given, another observer.
  connection::ConnectionParts parts(connection::ConnectionObserver* other = nullptr) {
    return connection::ConnectionParts{link,
                                       clock,
                                       timing,
                                       dialogs,
                                       info,
                                       other ? *other : observer,
                                       settings,
                                       programFolder(),
                                       session.parts.dataFolder};
  }
  std::filesystem::path programFolder() const { return installation; }
  // The program folder the loader takes progsetting.ini and FirmWare/ from.
  std::filesystem::path installation = folders.path() / "program";

  sim::UnitState& unit() { return dongle.unit(); }
  std::vector<std::uint8_t>& flash() { return dongle.unit().flash; }
  // The serial-programming instructions the controller took whose first byte is `op`.
  std::vector<sim::IspInstruction> taken(std::uint8_t op) const {
    std::vector<sim::IspInstruction> found;
    for (const auto& i : dongle.programmer().ispLog())
      if (i.bytes[0] == op) found.push_back(i);
    return found;
  }
};

// A single-program unit whose dongle has `productId`, capability '7' in the byte after the
// eight-character identity, and recognisable bytes in the rest of its user area.
inline sim::UnitState unitWithDongle(std::uint16_t productId) {
  sim::UnitState u = sim::blankUnit(0);
  u.dongle.productId = productId;
  u.dongle.userArea[8] = '7';
  for (std::size_t i = 9; i < u.dongle.userArea.size(); ++i)
    u.dongle.userArea[i] = static_cast<std::uint8_t>(0x40 + i);
  return u;
}

// A firmware image for a controller: a little code at the bottom, a table somewhere in the
// middle, and the identity the emulated controller recognises firmware by at the top.
inline hexfile::THexList firmwareImage(const sim::ControllerModel& controller,
                                       std::uint8_t version) {
  hexfile::THexList image;
  image.SetSize(controller.flashBytes);
  for (std::uint32_t a = 0; a < 300; ++a) image.SetValue(a, static_cast<std::uint8_t>(a * 7 + 3));
  for (std::uint32_t a = 0; a < 40; ++a)
    image.SetValue(controller.flashBytes / 2 + a, static_cast<std::uint8_t>(0xA0 ^ a));
  sim::putFirmwareIdentity(std::span<std::uint8_t>(image.DataPointer(0), image.Size()), version);
  return image;
}

inline std::vector<std::uint8_t> bytesOf(const hexfile::THexList& image) {
  return {image.DataPointer(0), image.DataPointer(0) + image.Size()};
}

// The firmware versions the default installation settings expect, by controller.
inline std::uint8_t expectedVersion(const sim::ControllerModel& c) {
  if (&c == &sim::atmega162()) return 48;
  if (&c == &sim::atmega328pb()) return 96;
  if (&c == &sim::atmega128()) return 130;
  return 226;
}

// The default firmware file name of a controller.
inline std::string firmwareFileName(const sim::ControllerModel& c) {
  if (&c == &sim::atmega162()) return "zelpic162.upd";
  if (&c == &sim::atmega328pb()) return "minnowv3.upd";
  if (&c == &sim::atmega128()) return "magnapgm.upd";
  return "zelpicusb.upd";
}

}  // namespace slotex::testing
