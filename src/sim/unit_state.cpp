/*
 * Reads and writes the four-byte firmware identity at the top of flash and builds unit states from
 * the programmer models. blankUnit sizes and erases the memories from the type's model; with a
 * firmware version it also fills a repeatable flash body, writes the identity, and sets the
 * programmed fuses and lock bits. useDataflash can swap the dataflash part afterwards.
 */
#include "sim/unit_state.h"

#include <algorithm>
#include <stdexcept>

namespace slotex::sim {

std::optional<std::uint8_t> firmwareVersionIn(std::span<const std::uint8_t> flash) {
  if (flash.size() < 4) return std::nullopt;
  const auto* top = flash.data() + flash.size() - 4;
  if (top[0] != kFirmwareIdentity0 || top[1] != kFirmwareIdentity1) return std::nullopt;
  // The fourth byte must be the complement of the version, e.g. version 0x13 needs 0xEC; an erased
  // flash already fails on the 'F'.
  if (static_cast<std::uint8_t>(top[2] ^ 0xFF) != top[3]) return std::nullopt;
  return top[2];
}

void putFirmwareIdentity(std::span<std::uint8_t> flash, std::uint8_t version) {
  if (flash.size() < 4) return;
  auto* top = flash.data() + flash.size() - 4;
  top[0] = kFirmwareIdentity0;
  top[1] = kFirmwareIdentity1;
  top[2] = version;
  top[3] = static_cast<std::uint8_t>(version ^ 0xFF);
}

std::uint32_t UnitState::usedDataflashPages() const {
  if (!dataflash) return 0;
  const std::uint32_t stride = dataflash->standardPageBytes;
  // Pages lie standardPageBytes apart, but with binary pages only the first binaryPageBytes of
  // each one are checked, so data in a page's extra bytes does not count it as used.
  const std::uint32_t used = binaryPages ? dataflash->binaryPageBytes : stride;
  std::uint32_t count = 0;
  for (std::uint32_t p = 0; p < dataflash->pages; ++p) {
    auto begin = dataflashData.begin() + std::size_t{p} * stride;
    if (std::any_of(begin, begin + used, [](std::uint8_t b) { return b != 0xFF; })) ++count;
  }
  return count;
}

FuseTargets programmedFuses(const ControllerModel& controller) {
  // The case is chosen by the last signature byte; 0x06 keeps the model's own extended fuse, and
  // any controller not listed gets the default triple.
  switch (controller.signature[2]) {
    case 0x06:
      return {0x2F, 0xD9, controller.extendedFuse};
    case 0x04:
      return {0xEF, 0xD9, 0xF9};
    case 0x16:
      return {0xEF, 0xD9, 0xFD};
    default:
      return {0x2F, 0x99, 0xFF};
  }
}

UnitState blankUnit(int type, std::optional<std::uint8_t> firmwareVersion) {
  const ProgrammerModel& model = programmerModel(type);
  UnitState unit;
  unit.type = type;
  unit.controller = model.controller;
  unit.dataflash = model.dataflash;
  unit.flash.assign(model.controller->flashBytes, 0xFF);
  unit.eeprom.assign(model.controller->eepromBytes, 0xFF);
  unit.dataflashData.assign(
      std::size_t{model.dataflash->pages} * model.dataflash->standardPageBytes, 0xFF);
  unit.binaryPages = model.binaryPagesFromFactory;
  unit.lowFuse = model.controller->lowFuse;
  unit.highFuse = model.controller->highFuse;
  unit.extendedFuse = model.controller->extendedFuse;
  if (firmwareVersion) {
    // A stand-in program body so that the flash is not blank, then the identity.
    std::uint32_t seed = 0x9E3779B9u ^ *firmwareVersion;
    // Fills the first quarter of flash from a seed built from the version, so the same version
    // always gives the same bytes.
    for (std::size_t i = 0; i < unit.flash.size() / 4; ++i) {
      seed = seed * 1664525u + 1013904223u;
      unit.flash[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    putFirmwareIdentity(unit.flash, *firmwareVersion);
    const FuseTargets fuses = programmedFuses(*model.controller);
    unit.lowFuse = fuses.low;
    unit.highFuse = fuses.high;
    if (model.controller->hasExtendedFuse) unit.extendedFuse = fuses.extended;
    unit.lockBits = 0xFC;
  }
  return unit;
}

void useDataflash(UnitState& unit, std::uint8_t manufacturerId, std::uint8_t deviceId) {
  const DataflashModel* part = findDataflash(manufacturerId, deviceId);
  if (!part) throw std::invalid_argument("no emulated dataflash has this ID");
  unit.dataflash = part;
  unit.dataflashData.assign(std::size_t{part->pages} * part->standardPageBytes, 0xFF);
  // Binary pages start in force only on a part that supports them with a binary page of at least
  // 512 bytes; a pending change belonged to the old part and is dropped.
  unit.binaryPages = part->binaryPageBytes >= 512 && part->supportsBinaryPages;
  unit.binaryPagesPending = false;
}

UnitState blankUnit(int type) {
  return blankUnit(type, programmerModel(type).defaultFirmwareVersion);
}

}  // namespace slotex::sim
