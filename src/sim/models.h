#pragma once
// The parts an emulated programmer is built from, with their datasheet facts: the AVR
// controllers, the serial dataflashes, and which of them make up each programmer type.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace slotex::sim {

using Signature = std::array<std::uint8_t, 3>;

struct ControllerModel {
  const char* name;
  Signature signature;
  std::uint32_t pageBytes;  // flash page
  std::uint32_t flashBytes;
  std::uint32_t eepromBytes;
  bool hasExtendedFuse;
  // Factory fuse values (what a new part reads).
  std::uint8_t lowFuse, highFuse, extendedFuse;
  // Self-timed write times, microseconds.
  std::uint32_t chipEraseUs, flashWriteUs, fuseWriteUs;
};

struct DataflashModel {
  const char* name;
  std::uint8_t manufacturerId, deviceId;  // what the firmware reports; 0xFF 0xFF = no ID
  std::uint32_t pages;
  std::uint32_t standardPageBytes;  // 264, 528, 1056
  std::uint32_t binaryPageBytes;    // 256, 512, 1024
  std::uint8_t densityCode;         // status register bits 5..2
  bool supportsBinaryPages;
  std::uint32_t chipEraseMs;
};

struct ProgrammerModel {
  int type;
  const char* description;
  const ControllerModel* controller;
  const DataflashModel* dataflash;
  bool binaryPagesFromFactory;  // the dataflash leaves the factory set to binary pages
  std::uint8_t defaultFirmwareVersion;
};

inline constexpr int kProgrammerTypes = 7;

// The four controllers a programmer is built on.
const ControllerModel& atmega8515();
const ControllerModel& atmega162();
const ControllerModel& atmega328pb();
const ControllerModel& atmega128();
const ControllerModel* findController(const Signature& signature);

// The dataflash parts, by the ID the firmware reports.
const DataflashModel* findDataflash(std::uint8_t manufacturerId, std::uint8_t deviceId);

// Programmer types 0 to 6; throws std::out_of_range for another number.
const ProgrammerModel& programmerModel(int type);

std::string signatureText(const Signature& signature);  // "1E9404"

// Self-timed dataflash operation times (typical datasheet values), microseconds.
inline constexpr std::uint32_t kPageProgramUs = 17'000;  // buffer to main memory with erase
inline constexpr std::uint32_t kBlockEraseUs = 45'000;   // eight pages
inline constexpr std::uint32_t kPageFetchUs = 400;       // main memory to the firmware's RAM
// The multi-slot firmware moves a received half page from its RAM into the dataflash
// buffer before it can take the second half.
inline constexpr std::uint32_t kHalfPageMoveUs = 6'000;
// From reset release until the firmware serves its SPI port.
inline constexpr std::uint32_t kFirmwareBootUs = 100'000;
// An AVR needs this long in reset before it takes the programming-enable instruction.
inline constexpr std::uint32_t kResetToEnableUs = 20'000;

}  // namespace slotex::sim
