#pragma once
// Text helpers used across the loader: hexadecimal numbers as the programmer's texts and
// our reports write them, trimming of fixed-width header fields, printable characters,
// upper-casing, and text from outside (file names, slot descriptions, database sections) made
// safe to print.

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

// Bytes as upper-case hexadecimal pairs, without separators.
inline std::string hexBytes(const std::uint8_t* bytes, std::size_t count) {
  std::string out;
  out.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) out += hexByte(bytes[i]);
  return out;
}

// Appends exactly `digits` upper-case hexadecimal digits: the low ones of `value`. For the
// fixed-width fields of hex records, where a wider value must not widen the field.
inline void appendHexField(std::string& out, std::uint64_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) out += kUpperHexDigits[(value >> (4 * i)) & 0xF];
}

// Whether `part` stands anywhere in `text` (device names, file markers).
inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Without trailing blanks and NULs (the padding of fixed-width header fields).
inline std::string_view trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// Without the given characters at either end (typed and listed texts).
inline std::string trim(std::string_view s, std::string_view blanks = " ") {
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(blanks) - first + 1));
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

// The length of the valid UTF-8 sequence at the start of `s`, or 0 when it does not start
// with one (a stray continuation byte, an overlong or cut sequence, a surrogate).
inline std::size_t utf8SequenceLength(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length || b(1) < low || b(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  return length;
}

// The longest start of `text` of at most `maxBytes` bytes that does not end inside a UTF-8
// sequence.
inline std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// Whether `text` holds a control character (C0, DEL, or C1 encoded as UTF-8).
inline bool hasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// `text` safe to print on a terminal and valid UTF-8: control characters (C0, DEL, C1)
// written as "\xHH" (the code point), every byte that is not part of a valid UTF-8 sequence
// as U+FFFD, the replacement character, the way our JSON output replaces it. With
// `keepLineBreaks`, '\n' passes (for the program's own multi-line messages).
inline std::string printable(std::string_view text, bool keepLineBreaks = false) {
  std::string s;
  s.reserve(text.size());
  while (!text.empty()) {
    const std::size_t n = utf8SequenceLength(text);
    if (n == 0) {
      s += "\xEF\xBF\xBD";
      text.remove_prefix(1);
      continue;
    }
    const auto c = static_cast<unsigned char>(text[0]);
    const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F;
    if ((c < 0x20 || c == 0x7F || c1) && !(keepLineBreaks && c == '\n')) {
      const unsigned code = c1 ? static_cast<unsigned char>(text[1]) : c;
      s += "\\x";
      s += kUpperHexDigits[code >> 4];
      s += kUpperHexDigits[code & 0xF];
    } else {
      s.append(text.substr(0, n));
    }
    text.remove_prefix(n);
  }
  return s;
}

}  // namespace slotex::util
