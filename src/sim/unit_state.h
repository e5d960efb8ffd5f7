#pragma once
// Everything an emulated programmer and its dongle keep across power cycles and runs:
// what the state file holds.
//
// How the emulated controller knows which firmware it runs: the firmware packer puts a
// four-byte identity at the very top of the controller's flash, at flashBytes - 4:
//   'F' 'W' version (version XOR 0xFF)
// When the controller leaves reset it looks there. A valid identity means firmware of that
// version runs and answers the command set; anything else (an erased flash, a half-written
// or foreign image) means no valid firmware, and the unit answers '?' to 'D'. A firmware
// update written over ISP therefore changes the reported version exactly when the image
// it writes carries the identity.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/models.h"

namespace slotex::sim {

inline constexpr std::uint8_t kFirmwareIdentity0 = 'F';
inline constexpr std::uint8_t kFirmwareIdentity1 = 'W';

// The version the identity at the top of `flash` names, if it is valid.
std::optional<std::uint8_t> firmwareVersionIn(std::span<const std::uint8_t> flash);
// Writes the identity for `version` into the top four bytes of `flash`.
void putFirmwareIdentity(std::span<std::uint8_t> flash, std::uint8_t version);

// The dongle's configuration EEPROM (one for both channels of the chip). The driver lists
// the channels as description + " A"/" B" and serial number + "A"/"B".
struct DongleEeprom {
  std::uint16_t vendorId = 0x0403;
  std::uint16_t productId = 0x6001;
  std::string manufacturer = "FTDI";
  std::string manufacturerId = "FT";
  std::string description = "Dual RS232";
  std::string serialNumber = "ZEL";
  std::uint16_t maxPower = 100;
  bool selfPowered = false;
  bool remoteWakeup = false;
  std::vector<std::uint8_t> userArea = std::vector<std::uint8_t>(64, 0x00);
  std::vector<std::uint8_t> opaque;
};

struct UnitState {
  int type = 0;
  const ControllerModel* controller = nullptr;
  const DataflashModel* dataflash = nullptr;

  // The controller.
  std::vector<std::uint8_t> flash;
  std::vector<std::uint8_t> eeprom;  // the firmware keeps the unit tag in bytes 0 (high), 1
  std::uint8_t lowFuse = 0xFF, highFuse = 0xFF, extendedFuse = 0xFF, lockBits = 0xFF;

  // The dataflash: `pages` pages of `standardPageBytes`; with binary pages in force only
  // the first `binaryPageBytes` of each page are addressable.
  std::vector<std::uint8_t> dataflashData;
  bool binaryPages = false;
  bool binaryPagesPending = false;  // configured, takes effect at the next power-up

  std::uint8_t roverRevision = 13;  // hardware revision a Rover reports (12, 13, other)

  DongleEeprom dongle;

  std::optional<std::uint8_t> firmwareVersion() const { return firmwareVersionIn(flash); }
  // Dataflash pages (in the page size in force) that hold anything but 0xFF.
  std::uint32_t usedDataflashPages() const;
};

// A unit of programmer type 0..6 with an empty dataflash. With a firmware version the
// controller holds a programmed firmware of that version (fuses set, flash locked, as a
// unit leaves production); without one its flash is erased and fuses are factory values.
UnitState blankUnit(int type, std::optional<std::uint8_t> firmwareVersion);
// Same, with the firmware version the type ships with.
UnitState blankUnit(int type);

// Fits the unit with another dataflash part (by the ID it reports), erased, e.g. the 4 Mbit
// part on a type 0 unit or the later 64 Mbit revision on a Rover. Throws
// std::invalid_argument for an ID no emulated part has.
void useDataflash(UnitState& unit, std::uint8_t manufacturerId, std::uint8_t deviceId);

// The fuses a programmed controller carries.
struct FuseTargets {
  std::uint8_t low, high, extended;
};
FuseTargets programmedFuses(const ControllerModel& controller);

}  // namespace slotex::sim
