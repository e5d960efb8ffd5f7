#pragma once
// The demonstration firmware files installed under data/FirmWare/. They are NOT firmware
// for a real programmer: each holds a two-byte endless loop, a notice text and, at the top
// of the controller's flash, the four identity bytes ('F' 'W' version, version XOR 0xFF)
// by which the emulated controller recognises firmware of that version. With them the
// firmware update can be tried end to end on an emulated programmer.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "connection/prog_settings.h"
#include "hexfile/hex_list.h"
#include "maintenance/controllers.h"
#include "maintenance/firmware_file.h"
#include "maintenance/firmware_update.h"
#include "sim/unit_state.h"

namespace slotex::testing {

inline constexpr const char* kDemoNotice =
    "Slotex emulator demo firmware - not firmware for a real programmer";

inline hexfile::THexList demoFirmwareImage(const maintenance::ControllerSpec& controller,
                                           std::uint8_t version) {
  hexfile::THexList image;
  image.SetSize(controller.flashSize);
  image.SetValue(0, 0xFF);  // rjmp . (0xCFFF, low byte first)
  image.SetValue(1, 0xCF);
  const std::size_t n = std::strlen(kDemoNotice);
  std::memcpy(image.DataPointer(0x10), kDemoNotice, n);
  sim::putFirmwareIdentity(std::span<std::uint8_t>(image.DataPointer(0), image.Size()), version);
  return image;
}

struct DemoFirmware {
  std::filesystem::path file;  // below the program folder
  std::uint8_t version;
  hexfile::THexList image;
};

// One demo file per controller, named and versioned as `settings` (an installation's
// progsetting.ini) expects.
inline std::vector<DemoFirmware> demoFirmware(const connection::ProgSettings& settings) {
  std::vector<DemoFirmware> files;
  for (const maintenance::ControllerSpec& c : maintenance::AllControllers()) {
    const auto version =
        static_cast<std::uint8_t>(maintenance::ExpectedFirmwareVersion(c.versionCode, settings));
    files.push_back({maintenance::InstalledFile({}, settings.*(c.fileSetting)), version,
                     demoFirmwareImage(c, version)});
  }
  return files;
}

}  // namespace slotex::testing
