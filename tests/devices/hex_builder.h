#pragma once
// Builds Intel HEX records with correct checksums, so that fixtures read like the memory
// map they describe.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "hexfile/file_loader.h"
#include "hexfile/hex_list.h"

namespace slotex::testing {

inline std::string record(std::uint8_t type, std::uint16_t offset,
                          const std::vector<std::uint8_t>& data) {
  char buf[16];
  std::uint8_t sum =
      static_cast<std::uint8_t>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
  std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(data.size()),
                static_cast<unsigned>(offset), static_cast<unsigned>(type));
  std::string line = buf;
  for (auto b : data) {
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(b));
    line += buf;
    sum += b;
  }
  std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(static_cast<std::uint8_t>(-sum)));
  return line + buf;
}

// Extended linear address record for the upper 16 address bits.
inline std::string ela(std::uint16_t upper) {
  return record(4, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
}
inline std::string rec(std::uint16_t offset, const std::vector<std::uint8_t>& bytes) {
  return record(0, offset, bytes);
}
inline std::string eof() {
  return ":00000001FF";
}

inline std::string hexText(std::initializer_list<std::string> lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// Loads a file written by the preparation into an image of `size` bytes; fails the test
// when it does not load.
inline hexfile::THexList loadImage(const std::filesystem::path& file, std::uint32_t size) {
  hexfile::THexList image;
  image.SetSize(size);
  const int rc = hexfile::TFileLoader().LoadHexFile(file, image);
  EXPECT_EQ(rc, 0) << file;
  return image;
}

inline std::vector<std::uint8_t> bytesAt(const hexfile::THexList& image, std::uint32_t from,
                                         std::uint32_t count) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(image.GetValue(from + i));
  return out;
}

}  // namespace slotex::testing
