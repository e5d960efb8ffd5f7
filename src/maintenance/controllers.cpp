/*
 * Holds the table of known programmer controllers and the lookups over it: by the reported
 * signature, by version code to the installation's expected firmware version, and the adjustment
 * of a programmer type to the controller family found. Each lookup scans the four-entry table in
 * order and the first match wins.
 */
#include "maintenance/controllers.h"

#include "connection/programmer_info.h"
#include "util/text.h"

namespace slotex::maintenance {

namespace {

using connection::ExpectedVersionKey;
using connection::ProgSettings;

// Fuse targets: external crystal, brown-out and boot settings the firmware relies on.
constexpr ControllerSpec kControllers[] = {
    {connection::kSignatureV1.data(), "ATmega8515", "FirmwareZEL", &ProgSettings::FirmwareZEL, 64,
     8192, 0, ExpectedVersionKey::Zel, 0x2F, 0xD9, std::nullopt},
    {connection::kSignatureV3.data(), "ATmega162", "FirmwareZEL162", &ProgSettings::FirmwareZEL162,
     128, 16384, 1, ExpectedVersionKey::Zel162, 0xEF, 0xD9, 0xF9},
    {connection::kSignatureMinnow.data(), "ATmega328PB", "FirmwareMinnowV3",
     &ProgSettings::FirmwareMinnowV3, 128, 32768, 32, ExpectedVersionKey::MinnowV3, 0xEF, 0xD9,
     0xFD},
    {connection::kSignatureRover.data(), "ATmega128", "FirmwareZELMagna",
     &ProgSettings::FirmwareZELMagna, 256, 131072, 3, ExpectedVersionKey::ZelMagna, 0x2F, 0x99,
     0xFF},
};

}  // namespace

const ControllerSpec* FindController(std::string_view signature) {
  // Compared as text, so the signature must match the table's upper-case digits exactly.
  for (const ControllerSpec& c : kControllers)
    if (signature == c.signature) return &c;
  return nullptr;
}

std::span<const ControllerSpec> AllControllers() {
  return kControllers;
}

int ExpectedFirmwareVersion(std::uint32_t versionCode, const connection::ProgSettings& settings) {
  for (const ControllerSpec& c : kControllers)
    if (c.versionCode == versionCode)
      return connection::expectedFirmwareVersion(settings, c.versionKey).value_or(0);
  // Codes outside the table read SVERZELMAGNA directly, without going through
  // expectedFirmwareVersion.
  return settings.SVERZELMAGNA;
}

std::uint8_t AdjustedProgrammerType(std::uint8_t type, std::string_view signature) {
  using namespace connection;
  // Other types, and signatures of the other two controllers, pass through unchanged.
  if (signature == kSignatureV3) {
    if (type == kTypeV1Multi) return kTypeV3Multi;
    if (type == kTypeV1Single) return kTypeV3Single;
  } else if (signature == kSignatureV1) {
    if (type == kTypeV3Multi) return kTypeV1Multi;
    if (type == kTypeV3Single) return kTypeV1Single;
  }
  return type;
}

std::string HexVersionText(int version) {
  return util::hexDigits(static_cast<unsigned>(version), 2);
}

}  // namespace slotex::maintenance
