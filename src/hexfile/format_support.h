#pragma once
// Small pieces shared by the format readers and writers: reading hexadecimal fields, the
// sink that readers put bytes into, the writers' fixed-width fields and their 16-byte line
// walk.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hexfile/hex_digits.h"
#include "hexfile/hex_list.h"
#include "util/text.h"

namespace slotex::hexfile::detail {

// Non-empty, upper-cased lines of a file: what every check and reader looks at.
using Lines = std::vector<std::string_view>;

using hexfile::hexDigit;

inline bool allHex(std::string_view s) {
  for (char c : s)
    if (hexDigit(c) < 0) return false;
  return true;
}

// The number written by `s` in hexadecimal; -1 when any character is not a digit.
inline std::int64_t hexNumber(std::string_view s) {
  std::int64_t v = 0;
  for (char c : s) {
    int d = hexDigit(c);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Byte from the two digits at `pos`; -1 when out of the line or not hexadecimal.
inline int hexByte(std::string_view s, std::size_t pos) {
  if (pos + 2 > s.size()) return -1;
  const int hi = hexDigit(s[pos]), lo = hexDigit(s[pos + 1]);
  return (hi | lo) < 0 ? -1 : hi * 16 + lo;
}

// Where readers put bytes: the image, or nowhere while only the extent is measured.
struct ByteSink {
  std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
  bool measureOnly = false;
  std::int64_t highest = -1;
  std::uint64_t failedAddress = 0;  // the address that did not fit, once put() has thrown

  void put(std::uint64_t address, std::uint8_t value) {
    if (measureOnly) {
      if (static_cast<std::int64_t>(address) > highest)
        highest = static_cast<std::int64_t>(address);
      return;
    }
    if (address >= size) {
      failedAddress = address;
      THexList::ThrowSetValueRange(address);
    }
    data[address] = value;
  }
};

using util::appendHexField;

// One 16-byte line of an image for the writers. Reading past the image's end raises the
// image's range error, which makes the save fail.
struct ImageLine {
  std::array<std::uint8_t, 16> bytes{};
  int last = -1;  // highest position holding a byte other than 0xFF, -1 when none
};

inline ImageLine readLine(const THexList& image, std::uint32_t line) {
  ImageLine l;
  const std::uint64_t base = std::uint64_t{line} * 16;
  // Only an empty image has a line wholly outside it (line 0); it holds nothing.
  if (base >= image.Size()) return l;
  if (base + 16 <= image.Size()) {
    const std::uint8_t* p = image.DataPointer(static_cast<std::uint32_t>(base));
    for (int i = 0; i < 16; ++i) l.bytes[i] = p[i];
  } else {
    for (int i = 0; i < 16; ++i) l.bytes[i] = image.GetValue(static_cast<std::uint32_t>(base + i));
  }
  for (int i = 15; i >= 0; --i) {
    if (l.bytes[i] != kErased) {
      l.last = i;
      break;
    }
  }
  return l;
}

// Number of 16-byte lines the writers cover: lines 0 .. LastUsedAddress / 16.
inline std::uint32_t lineCount(const THexList& image) {
  std::int32_t last = image.LastUsedAddress();
  return last < 0 ? 1 : static_cast<std::uint32_t>(last / 16) + 1;
}

inline constexpr const char* kEol = "\r\n";

}  // namespace slotex::hexfile::detail
