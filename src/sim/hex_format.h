#pragma once
// Hexadecimal texts of the emulator: its violation messages, signatures and state files.
// The emulator sees nothing of the loader but the USB seam, so it keeps this one helper of
// its own.

#include <cstddef>
#include <cstdint>
#include <string>

namespace slotex::sim {

// `value` as at least `width` upper-case hexadecimal digits, zero-padded.
inline std::string hexNumber(std::uint32_t value, int width) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

// `n` bytes as two upper-case hexadecimal digits each, without separators.
inline std::string hexBytes(const std::uint8_t* data, std::size_t n) {
  std::string text;
  text.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) text += hexNumber(data[i], 2);
  return text;
}

}  // namespace slotex::sim
