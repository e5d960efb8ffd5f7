#pragma once
// A slot header as a unit stores it, for tests that put slots into an emulated or parsed
// dataflash. The offsets are written out here rather than taken from the product's layout,
// so that a wrong offset in the product shows.

#include <cstdint>
#include <cstring>
#include <string>

#include "connection/slot_header_layout.h"

namespace slotex::testing {

// Where a stored header keeps the fields tests set by hand, written out.
namespace offset {
inline constexpr std::size_t kDeviceId = 43;  // two bytes, high byte first
inline constexpr std::size_t kOptions = 45;
inline constexpr std::size_t kAlgorithm = 46;
inline constexpr std::size_t kMode = 47;
inline constexpr std::size_t kConfig = 56;
inline constexpr std::size_t kEraseBlocks = 76;
inline constexpr std::size_t kVoltage = 81;
inline constexpr std::size_t kCount = 84;
inline constexpr std::size_t kLedRepeat = 86;
inline constexpr std::size_t kLock = 94;
inline constexpr std::size_t kChecksum = 157;
inline constexpr std::size_t kCountLimit = 158;  // two bytes, high byte first
}  // namespace offset

// Next-slot page (bytes 0..1), slot page count (3..4), the description (slot number, a
// blank, the text) blank-padded to 32 characters at 6, the lock byte at 94, the file name
// padded to 20 at 95 and the device name padded to 15 at 116; every other byte 0.
inline connection::SlotHeader storedHeader(std::uint16_t next, std::uint16_t pages,
                                           const std::string& name, const std::string& file,
                                           const std::string& device, std::uint8_t lock = 0) {
  connection::SlotHeader h{};
  h[0] = next & 0xFF;
  h[1] = next >> 8;
  h[3] = pages & 0xFF;
  h[4] = pages >> 8;
  std::string n = name, f = file, d = device;
  n.resize(32, ' ');
  f.resize(20, ' ');
  d.resize(15, ' ');
  std::memcpy(&h[6], n.data(), 32);
  h[offset::kLock] = lock;
  std::memcpy(&h[95], f.data(), 20);
  std::memcpy(&h[116], d.data(), 15);
  return h;
}

}  // namespace slotex::testing
