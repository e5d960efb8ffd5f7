#pragma once
// The raw configuration EEPROM of an FTDI chip, as a backend that talks to the chip word
// by word (libftdi) sees it, with what the D2XX library makes of it: the identity, the
// strings, the user area and the checksum. Kept free of any USB code so that it can be
// tested with hand-made images.
//
// Layout (little-endian 16-bit words):
//   0x00 chip configuration   0x02 vendor ID   0x04 product ID   0x06 release
//   0x08 attributes (0x40 self powered, 0x20 remote wake-up)   0x09 max power / 2 mA
//   0x0E/0x0F manufacturer string: offset (with 0x80 set), length in bytes
//   0x10/0x11 description string,  0x12/0x13 serial number string
//   the strings: USB string descriptors (length, 0x03, UTF-16LE characters)
//   size - 2: checksum over every word before it
// Offsets are taken modulo the EEPROM size (0x94 is 0x14 in a 128-byte part).
//
// The user area: D2XX calls the EEPROM's unused space after the strings the user area.
// Here it is the bytes from the first even address after the last string descriptor (or
// after the chip's fixed header, if that ends later) up to the checksum word. On
// FT2232-class parts the four bytes right after the strings may be the legacy port-name
// record `02 03 <PnP> 00` that FTDI's programming tool writes there; the user area then
// starts after it, which is where the vendor library puts it, so that a dongle written by
// either backend reads the same through both.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/d2xx.h"

namespace slotex::link::ftdi_eeprom {

inline constexpr std::size_t kMaxSize = 256;

// Size of the part behind a 256-byte read: 0 when it reads blank (all 0xFF), 128 when the
// second half mirrors the first (93C46 or the chip's internal EEPROM), else 256.
std::size_t detectSize(std::span<const std::uint8_t> raw);

// FTDI's checksum over the words before the last one of `image`.
std::uint16_t checksum(std::span<const std::uint8_t> image);
bool checksumValid(std::span<const std::uint8_t> image);
void updateChecksum(std::span<std::uint8_t> image);

struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last byte
  std::size_t size() const { return end > begin ? end - begin : 0; }
};

struct Layout {
  std::optional<Range> manufacturer;  // whole descriptors, header included
  std::optional<Range> description;
  std::optional<Range> serialNumber;
  Range userArea;
};

// What the chip type decides about the image.
struct Chip {
  // Where the chip's fixed fields end (0x14 AM/BM, 0x16 2232C, 0x18 R, 0x1A 2232H/4232H,
  // 0x20 232H).
  std::size_t headerEnd = 0x1A;
  // FT2232-class: a port-name record may follow the strings.
  bool portNameRecord = false;
};

// The strings and the user area of `image`; empty when a string pointer leads outside
// the image or to something that is no string descriptor.
std::optional<Layout> layout(std::span<const std::uint8_t> image, Chip chip);

// The record D2XX's FT_EE_Read would give (vendor and product ID, strings, power fields);
// `opaque` gets the image. Fails like `layout`.
std::optional<FtProgramData> decode(std::span<const std::uint8_t> image, Chip chip);

void setIds(std::span<std::uint8_t> image, std::uint16_t vendorId, std::uint16_t productId);

// The user area's bytes (all of them; the caller cuts to its buffer).
std::vector<std::uint8_t> userArea(std::span<const std::uint8_t> image, const Layout& layout);
// Writes `bytes` at the start of the user area; false when they do not fit.
bool setUserArea(std::span<std::uint8_t> image, const Layout& layout,
                 std::span<const std::uint8_t> bytes);

}  // namespace slotex::link::ftdi_eeprom
