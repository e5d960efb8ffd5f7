#include "maintenance/controllers.h"

#include <cstdio>

namespace slotex::maintenance {

namespace {

// Fuse targets: external crystal, brown-out and boot settings the firmware relies on.
constexpr ControllerSpec kControllers[] = {
    {"1E9306", "ATmega8515", "FirmwareZEL", &connection::ProgSettings::FirmwareZEL, 64, 8192, 0,
     0x2F, 0xD9, std::nullopt},
    {"1E9404", "ATmega162", "FirmwareZEL162", &connection::ProgSettings::FirmwareZEL162, 128, 16384,
     1, 0xEF, 0xD9, 0xF9},
    {"1E9516", "ATmega328PB", "FirmwareMinnowV3", &connection::ProgSettings::FirmwareMinnowV3, 128,
     32768, 32, 0xEF, 0xD9, 0xFD},
    {"1E9702", "ATmega128", "FirmwareZELMagna", &connection::ProgSettings::FirmwareZELMagna, 256,
     131072, 3, 0x2F, 0x99, 0xFF},
};

}  // namespace

const ControllerSpec* FindController(std::string_view signature) {
  for (const ControllerSpec& c : kControllers)
    if (signature == c.signature) return &c;
  return nullptr;
}

std::span<const ControllerSpec> AllControllers() {
  return kControllers;
}

int ExpectedFirmwareVersion(std::uint32_t versionCode, const connection::ProgSettings& settings) {
  switch (versionCode) {
    case 0:
      return settings.SVERZEL;
    case 1:
      return settings.SVERZEL162;
    case 32:
      return settings.SVERMINNOWV3;
    default:
      return settings.SVERZELMAGNA;
  }
}

std::uint8_t AdjustedProgrammerType(std::uint8_t type, std::string_view signature) {
  if (signature == "1E9404") {
    if (type == 2) return 4;
    if (type == 0) return 5;
  } else if (signature == "1E9306") {
    if (type == 4) return 2;
    if (type == 5) return 0;
  }
  return type;
}

std::string HexVersionText(int version) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(version));
  return text;
}

}  // namespace slotex::maintenance
