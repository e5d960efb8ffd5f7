#pragma once
// Text helpers used across the loader: hexadecimal numbers as the programmer's texts and
// our reports write them, trimming of fixed-width header fields, printable characters,
// upper-casing.

#include <cstdint>
#include <string>
#include <string_view>

namespace slotex::util {

// The characters of the sixteen digit values, in order.
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// `value` as `digits` upper-case hexadecimal digits, zero-padded; a value that needs more
// digits keeps them all (nothing is cut).
inline std::string hexDigits(std::uint64_t value, int digits) {
  std::string s;
  do {
    s.insert(s.begin(), kUpperHexDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(s.size()) < digits) s.insert(0, digits - s.size(), '0');
  return s;
}

// A byte as two upper-case hexadecimal digits ("0A").
inline std::string hexByte(std::uint8_t value) {
  return hexDigits(value, 2);
}

// Appends exactly `digits` upper-case hexadecimal digits: the low ones of `value`. For the
// fixed-width fields of hex records, where a wider value must not widen the field.
inline void appendHexField(std::string& out, std::uint64_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) out += kUpperHexDigits[(value >> (4 * i)) & 0xF];
}

// Without trailing blanks and NULs (the padding of fixed-width header fields).
inline std::string_view trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// A printable ASCII character, blank to '~'; reports show anything else in another form.
constexpr bool isPrintableAscii(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x20 && u < 0x7F;
}

// ASCII upper case; other bytes (including UTF-8 sequences) unchanged.
inline std::string upperCase(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace slotex::util
