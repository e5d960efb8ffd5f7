#pragma once
// Hexadecimal digits, for everything that reads hex text: hex files, configuration texts
// from the device database, firmware files.

#include <array>
#include <cstdint>

namespace slotex::hexfile {

inline constexpr std::array<std::int8_t, 256> kHexDigitValues = [] {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::int8_t>(c - 'a' + 10);
  return t;
}();

// Value of a hexadecimal digit (either case), -1 for anything else.
inline int hexDigit(char c) {
  return kHexDigitValues[static_cast<unsigned char>(c)];
}

}  // namespace slotex::hexfile
