/*
 * Converts two-character hexadecimal fields to bytes. hexPairAt slices out pair `index` and passes
 * it to hexPairValue, defaulting to 0xFF.
 */
#include "devices/hex_pairs.h"

#include "hexfile/hex_digits.h"

namespace slotex::devices {

std::optional<std::uint8_t> hexPairValue(std::string_view pair) {
  if (pair.size() != 2) return std::nullopt;
  const int hi = hexfile::hexDigit(pair[0]);
  const int lo = hexfile::hexDigit(pair[1]);
  if (hi < 0 || lo < 0) return std::nullopt;
  return static_cast<std::uint8_t>(hi * 16 + lo);
}

std::uint8_t hexPairAt(std::string_view text, std::size_t index) {
  // For "A1B", index 1 needs four characters but there are three, so the result is 0xFF.
  if (2 * index + 2 > text.size()) return 0xFF;
  return hexPairValue(text.substr(2 * index, 2)).value_or(0xFF);
}

}  // namespace slotex::devices
