// Plain list formats: word list "WWWWWW:HHLL", byte list "AAAA:DD", bit list "01011010",
// and the raw binary writer.

#include "hexfile/formats.h"

namespace slotex::hexfile::detail {

// Yields 9 when every line has eleven characters with a colon at 6, and 10 when every line has
// seven with a colon at 4. A mix of the two, any other line or no lines at all yields 0.
int checkWordByteList(const Lines& lines, bool) {
  int kind = 0;
  for (std::string_view l : lines) {
    int k;
    if (l.size() == 11 && l[6] == ':')
      k = 9;
    else if (l.size() == 7 && l[4] == ':')
      k = 10;
    else
      return 0;
    if (kind != 0 && kind != k) return 0;
    kind = k;
    // Colons pass this test, while every other character must be a hex digit.
    for (char c : l)
      if (c != ':' && hexDigit(c) < 0) return 0;
  }
  return kind;
}

void readWordList(const Lines& lines, ByteSink& sink) {
  for (std::string_view l : lines) {
    // Each word address covers two bytes, so "000010:ABCD" puts 0xCD at 0x20 and 0xAB at 0x21.
    const std::int64_t word = hexNumber(l.substr(0, 6));
    const int high = hexByte(l, 7), low = hexByte(l, 9);
    // An unreadable line is skipped and the read goes on.
    if (word < 0 || high < 0 || low < 0) continue;
    // Words are little-endian in memory but written high byte first.
    sink.put(2 * static_cast<std::uint64_t>(word) + 1, static_cast<std::uint8_t>(high));
    sink.put(2 * static_cast<std::uint64_t>(word), static_cast<std::uint8_t>(low));
  }
}

void readByteList(const Lines& lines, ByteSink& sink) {
  for (std::string_view l : lines) {
    const std::int64_t address = hexNumber(l.substr(0, 4));
    const int b = hexByte(l, 5);
    if (address < 0 || b < 0) continue;
    sink.put(static_cast<std::uint64_t>(address), static_cast<std::uint8_t>(b));
  }
}

bool writeList(const THexList& image, std::string& out) {
  const std::int32_t last = image.LastUsedAddress();
  // Four digits reach 0xFFFF. Erased bytes are left out, so only addresses holding data appear.
  if (last <= 0xFFFF) {
    for (std::int32_t a = 0; a <= last; ++a) {
      const std::uint8_t b = image.GetValue(static_cast<std::uint32_t>(a));
      if (b == kErased) continue;
      appendHexField(out, a, 4);
      out += ':';
      appendHexField(out, b, 2);
      out += kEol;
    }
    return true;
  }
  // Four address digits cannot reach beyond 64 KiB; the word list's six digits of word
  // address can, so larger images are written as a word list.
  for (std::int64_t w = 0; 2 * w <= last; ++w) {
    const std::uint8_t low = image.GetValue(static_cast<std::uint32_t>(2 * w));
    const std::uint8_t high = image.GetValue(static_cast<std::uint32_t>(2 * w + 1));
    // A word is written when either byte holds data, and then its erased half is written with its
    // erased value.
    if (low == kErased && high == kErased) continue;
    appendHexField(out, static_cast<std::uint64_t>(w), 6);
    out += ':';
    appendHexField(out, high, 2);
    appendHexField(out, low, 2);
    out += kEol;
  }
  return true;
}

int checkBitList(const Lines& lines, bool) {
  for (std::string_view l : lines) {
    // Each line must be exactly eight '0' or '1' characters, and an empty list of lines still
    // yields 11.
    if (l.size() != 8) return 0;
    for (char c : l)
      if (c != '0' && c != '1') return 0;
  }
  return 11;
}

void readBitList(const Lines& lines, ByteSink& sink) {
  std::uint64_t address = 0;
  for (std::string_view l : lines) {
    std::uint8_t b = 0;
    // The first character is the top bit, so "01011010" gives 0x5A.
    for (char c : l) b = static_cast<std::uint8_t>((b << 1) | (c == '1' ? 1 : 0));
    // Addresses come from line order alone, starting at 0.
    sink.put(address++, b);
  }
}

bool writeBitList(const THexList& image, std::string& out) {
  const std::int32_t last = image.LastUsedAddress();
  // A line carries no address, so every byte up to the last used one is written, erased ones
  // included. Skipping one would shift every later byte when read back.
  for (std::int32_t a = 0; a <= last; ++a) {
    const std::uint8_t b = image.GetValue(static_cast<std::uint32_t>(a));
    for (int bit = 7; bit >= 0; --bit) out += (b >> bit) & 1 ? '1' : '0';
    out += kEol;
  }
  return true;
}

bool writeBinary(const THexList& image, std::string& out) {
  // DataPointer is asked for only when the image holds at least one byte.
  if (image.Size() > 0)
    out.append(reinterpret_cast<const char*>(image.DataPointer(0)), image.Size());
  return true;
}

}  // namespace slotex::hexfile::detail
