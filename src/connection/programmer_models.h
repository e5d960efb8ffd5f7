#pragma once
// What each kind of programmer is, in one table: its dataflash geometry, how many slots it
// holds, how its pages are addressed and written, how long a chip erase may take, which
// firmware version the installation expects of it and the name we show for it. Everything
// that depends on the programmer type looks it up here instead of testing type numbers.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "connection/prog_settings.h"

namespace slotex::connection {

enum class UnitKind : std::uint8_t {
  Single,     // one program
  EightSlot,  // eight fixed slots of 512-byte pages
  Rover,      // up to 31 slots, 256-byte (binary) pages
};

// Which progsetting.ini key holds the firmware version a type must run.
enum class ExpectedVersionKey : std::uint8_t {
  None,      // any firmware version is accepted
  Zel,       // SVERZEL
  Zel162,    // SVERZEL162
  ZelMagna,  // SVERZELMAGNA
  MinnowV3,  // SVERMINNOWV3
};

struct ProgrammerModel {
  std::uint8_t type;
  UnitKind kind;
  std::uint32_t dataflashSize;
  std::uint32_t slotSize;
  std::uint32_t pageSize;
  // Pages go to the dataflash in two halves (its buffer takes half a page at a time).
  bool halfPageWrites;
  // A page number becomes a dataflash address by this shift; binaryPageShift applies when
  // the unit runs in binary-page mode (only the Rover uses a different one).
  unsigned pageShift;
  unsigned binaryPageShift;
  // The whole dataflash is erased with the programmer's chip-erase command; the unit
  // without a dataflash ID (type 1) is erased page by page instead.
  bool chipErase;
  // How many one-second status polls a chip erase may take.
  int erasePolls;
  ExpectedVersionKey versionKey;
  std::string_view unitName;

  constexpr std::uint32_t maxPrograms() const { return dataflashSize / slotSize; }
  constexpr bool multiSlot() const { return kind != UnitKind::Single; }
  // One program that a chip erase clears before a new one is loaded.
  constexpr bool erasedWholeBeforeLoad() const { return kind == UnitKind::Single && chipErase; }
};

// Indexed by programmer type (0..6); 255 (not detected) has no entry.
inline constexpr std::array<ProgrammerModel, 7> kProgrammerModels{{
    {0, UnitKind::Single, 270336, 270336, 264, false, 9, 9, true, 6, ExpectedVersionKey::Zel,
     "single-program unit, version-1 controller"},
    {1, UnitKind::Single, 270336, 270336, 264, false, 9, 9, false, 6, ExpectedVersionKey::None,
     "single-program unit without dataflash ID"},
    {2, UnitKind::EightSlot, 2097152, 262144, 512, true, 9, 9, false, 6, ExpectedVersionKey::Zel,
     "eight-slot unit, version-1 controller"},
    {3, UnitKind::Rover, 8388608, 264192, 256, false, 10, 8, true, 200,
     ExpectedVersionKey::ZelMagna, "Rover multi-slot unit"},
    {4, UnitKind::EightSlot, 2097152, 262144, 512, true, 9, 9, false, 6, ExpectedVersionKey::Zel162,
     "eight-slot unit, version-3 controller"},
    {5, UnitKind::Single, 270336, 270336, 264, false, 9, 9, true, 6, ExpectedVersionKey::Zel162,
     "single-program unit, version-3 controller"},
    {6, UnitKind::Single, 270336, 270336, 264, false, 9, 9, true, 6, ExpectedVersionKey::MinnowV3,
     "Minnow single-program unit"},
}};

// The model of a programmer type, or nullptr for 255 and any other unknown number.
constexpr const ProgrammerModel* findProgrammerModel(int type) {
  if (type < 0 || type >= static_cast<int>(kProgrammerModels.size())) return nullptr;
  return &kProgrammerModels[static_cast<std::size_t>(type)];
}

// The firmware version the installation keeps under `key`; nullopt for None.
constexpr std::optional<int> expectedFirmwareVersion(const ProgSettings& s,
                                                     ExpectedVersionKey key) {
  switch (key) {
    case ExpectedVersionKey::Zel:
      return s.SVERZEL;
    case ExpectedVersionKey::Zel162:
      return s.SVERZEL162;
    case ExpectedVersionKey::ZelMagna:
      return s.SVERZELMAGNA;
    case ExpectedVersionKey::MinnowV3:
      return s.SVERMINNOWV3;
    case ExpectedVersionKey::None:
      break;
  }
  return std::nullopt;
}

// The firmware version the installation expects of a type; nullopt when any will do.
constexpr std::optional<int> expectedFirmwareVersion(const ProgSettings& s, int type) {
  const ProgrammerModel* m = findProgrammerModel(type);
  if (!m) return std::nullopt;
  return expectedFirmwareVersion(s, m->versionKey);
}

// Device signatures of the programmers' controllers, as identification reads them.
inline constexpr std::string_view kSignatureV1 = "1E9306";      // version-1 controller
inline constexpr std::string_view kSignatureV3 = "1E9404";      // version-3 controller
inline constexpr std::string_view kSignatureMinnow = "1E9516";  // Minnow
inline constexpr std::string_view kSignatureRover = "1E9702";   // Rover
// How every AVR controller's signature begins (its maker's code).
inline constexpr std::string_view kAvrSignaturePrefix = "1E";

}  // namespace slotex::connection
