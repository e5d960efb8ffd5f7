#pragma once
// A slot header as a unit stores it, for tests that put slots into an emulated or parsed
// dataflash. The offsets are written out here rather than taken from the product's layout,
// so that a wrong offset in the product shows.

#include <cstdint>
#include <cstring>
#include <string>

#include "connection/slot_header_layout.h"

namespace slotex::testing {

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
  h[94] = lock;
  std::memcpy(&h[95], f.data(), 20);
  std::memcpy(&h[116], d.data(), 15);
  return h;
}

}  // namespace slotex::testing
