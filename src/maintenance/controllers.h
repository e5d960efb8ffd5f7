#pragma once
// The programmer controllers a firmware update knows, selected by the signature the
// controller reports over ISP: which firmware file it takes, its flash geometry, the
// version code the job record keeps, and the fuses its firmware needs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "connection/prog_settings.h"
#include "connection/programmer_models.h"

namespace slotex::maintenance {

struct ControllerSpec {
  const char* signature;  // six upper-case hexadecimal digits, e.g. "1E9404"
  const char* partName;
  const char* fileKey;  // progsetting.ini key naming the firmware file
  // Where the installation settings keep that file name (their default is the table's).
  std::string connection::ProgSettings::*fileSetting;
  std::uint16_t pageSize;     // flash page, bytes
  std::uint32_t flashSize;    // bytes
  std::uint32_t versionCode;  // ProgrammerVersionCode
  // Which installation setting holds the firmware version this controller must run.
  connection::ExpectedVersionKey versionKey;
  std::uint8_t lowFuse, highFuse;
  std::optional<std::uint8_t> extendedFuse;  // parts without one leave it alone
};

// The controller with this signature, or nullptr.
const ControllerSpec* FindController(std::string_view signature);

// The four controllers, in table order.
std::span<const ControllerSpec> AllControllers();

// The firmware version the installation expects for a version code: 0 SVERZEL, 1 SVERZEL162,
// 32 SVERMINNOWV3, anything else SVERZELMAGNA.
int ExpectedFirmwareVersion(std::uint32_t versionCode, const connection::ProgSettings& settings);

// The programmer type brought in line with the controller found: a version-3 controller
// makes types 2 and 0 into 4 and 5, a version-1 controller the other way round.
std::uint8_t AdjustedProgrammerType(std::uint8_t type, std::string_view signature);

// Two upper-case hexadecimal digits ("E2"); values beyond a byte give more digits.
std::string HexVersionText(int version);

}  // namespace slotex::maintenance
