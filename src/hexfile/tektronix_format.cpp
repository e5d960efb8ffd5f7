// Tektronix hex ("/" records) and Tektronix extended hex ("%" records). Both check with
// sums of digit values rather than of bytes.

#include "hexfile/formats.h"

namespace slotex::hexfile::detail {

namespace {

// Adds the value of each hex digit, so "1F" sums to 16. Callers keep only the low byte.
unsigned digitSum(std::string_view s) {
  unsigned sum = 0;
  for (char c : s) sum += static_cast<unsigned>(hexDigit(c));
  return sum;
}

}  // namespace

// Yields 7 when every line is a "%" record and at least one is data (type 6) or termination (8).
// Symbol records (3) pass unchecked, and a termination record ends the scan.
int checkTekExtended(const Lines& lines, bool ignoreChecksums) {
  // Symbol records alone are no image: at least one data or termination record is needed.
  bool dataOrEnd = false;
  for (std::string_view l : lines) {
    if (l.size() < 6 || l[0] != '%') return 0;
    const char type = l[3];
    if (type == '3') continue;  // symbol records carry no data
    if (type != '6' && type != '8') return 0;
    if (!allHex(l.substr(1))) return 0;
    // The two-digit length counts the characters after "%", including its own two.
    if (hexNumber(l.substr(1, 2)) != static_cast<std::int64_t>(l.size() - 1)) return 0;
    dataOrEnd = true;
    if (!ignoreChecksums) {
      // The sum covers the length and type digits and everything after the checksum at 4 and 5,
      // but never the checksum itself.
      const unsigned sum = digitSum(l.substr(1, 3)) + digitSum(l.substr(6));
      if (static_cast<std::int64_t>(sum & 0xFF) != hexNumber(l.substr(4, 2))) return 0;
    }
    if (type == '8') return 7;
  }
  return dataOrEnd ? 7 : 0;
}

void readTekExtended(const Lines& lines, ByteSink& sink) {
  for (std::string_view l : lines) {
    if (l.size() < 7) continue;
    if (l[3] == '8') return;
    if (l[3] != '6') continue;
    // The digit at 6 tells how many address digits follow, so with 5 the data starts at character
    // 12.
    const int width = hexDigit(l[6]);
    if (width < 0 || l.size() < 7 + static_cast<std::size_t>(width)) continue;
    const std::int64_t address = width == 0 ? 0 : hexNumber(l.substr(7, width));
    if (address < 0) continue;
    const std::size_t first = 7 + width;
    // Bytes are read while two digits remain.
    for (std::size_t i = 0; first + 2 * i + 2 <= l.size(); ++i) {
      int b = hexByte(l, first + 2 * i);
      if (b < 0) break;
      sink.put(static_cast<std::uint64_t>(address) + i, static_cast<std::uint8_t>(b));
    }
  }
}

bool writeTekExtended(const THexList& image, std::string& out) {
  const std::uint32_t lines = lineCount(image);
  std::string record;
  for (std::uint32_t n = 0; n < lines; ++n) {
    const ImageLine line = readLine(image, n);
    if (line.last < 0) continue;
    const std::uint32_t address = n * 16;
    // Five address digits reach 1 MiB; beyond that the address field grows to eight
    // digits rather than losing the high digits.
    const int width = address <= 0xFFFFF ? 5 : 8;
    record.clear();
    // The length counts 2 length, 1 type, 2 checksum and 1 width character, plus the address
    // digits and two per byte. Sixteen bytes at width 5 give 6 + 5 + 32 = 43, which is 0x2B.
    appendHexField(record, 2 * (line.last + 1) + 6 + width, 2);
    record += '6';
    appendHexField(record, width, 1);
    appendHexField(record, address, width);
    for (int i = 0; i <= line.last; ++i) appendHexField(record, line.bytes[i], 2);
    out += '%';
    // The record is built without the checksum so its digits can be summed. It is then split after
    // length and type to insert that checksum.
    out += record.substr(0, 3);
    appendHexField(out, digitSum(record) & 0xFF, 2);
    out += record.substr(3);
    out += kEol;
  }
  // The termination record has length 0x0E, type 8, checksum 0x1E, width 8 and address 0.
  out += "%0E81E800000000";
  out += kEol;
  return true;
}

// Yields 8 when every line is a "/" record whose header sum holds, and a termination record ends
// the scan. Ignoring checksums skips only the data sum.
int checkTektronix(const Lines& lines, bool ignoreChecksums) {
  for (std::string_view l : lines) {
    if (l.size() < 9 || l[0] != '/') return 0;
    const std::size_t digits = l.size() - 1;
    if (digits % 2 != 0 || !allHex(l.substr(1))) return 0;
    // The header sum covers the four address digits and the two count digits.
    if (static_cast<std::int64_t>(digitSum(l.substr(1, 6)) & 0xFF) != hexNumber(l.substr(7, 2)))
      return 0;
    const std::int64_t count = hexNumber(l.substr(5, 2));
    if (count == 0 && digits == 8) return 8;  // termination record
    // Besides the data, the record holds 4 address, 2 count, 2 header-sum and 2 data-sum digits,
    // five bytes in all. A count of 16 therefore needs 42 digits.
    if (static_cast<std::int64_t>(digits / 2) != count + 5) return 0;
    if (!ignoreChecksums) {
      const unsigned sum = digitSum(l.substr(9, 2 * count));
      if (static_cast<std::int64_t>(sum & 0xFF) != hexNumber(l.substr(9 + 2 * count, 2))) return 0;
    }
  }
  return 8;
}

void readTektronix(const Lines& lines, ByteSink& sink) {
  for (std::string_view l : lines) {
    const std::int64_t address = hexNumber(l.substr(1, 4));
    const int count = hexByte(l, 5);
    // A count of zero marks the termination record, so reading stops there.
    if (count == 0) return;
    if (address < 0 || count < 0) continue;
    for (int i = 0; i < count; ++i) {
      // Data starts at character 9, after "/", four address digits, two count digits and two
      // header-sum digits.
      int b = hexByte(l, 9 + 2 * static_cast<std::size_t>(i));
      if (b < 0) break;
      sink.put(static_cast<std::uint64_t>(address) + i, static_cast<std::uint8_t>(b));
    }
  }
}

bool writeTektronix(const THexList& image, std::string& out) {
  // Tektronix records carry 16-bit addresses: an image with data above 0xFFFF cannot be
  // written without losing it, so the save fails instead.
  if (image.LastUsedAddress() > 0xFFFF) return false;
  const std::uint32_t lines = lineCount(image);
  std::string header;
  for (std::uint32_t n = 0; n < lines; ++n) {
    const ImageLine line = readLine(image, n);
    if (line.last < 0) continue;
    header.clear();
    // Line n starts at n * 16, and the check above keeps that within four digits.
    appendHexField(header, n * 16, 4);
    appendHexField(header, line.last + 1, 2);
    out += '/';
    out += header;
    appendHexField(out, digitSum(header) & 0xFF, 2);
    const std::size_t dataStart = out.size();
    for (int i = 0; i <= line.last; ++i) appendHexField(out, line.bytes[i], 2);
    // This sum runs over just the digits appended since dataStart, so it covers the data only.
    const unsigned dataSum = digitSum(std::string_view(out).substr(dataStart));
    appendHexField(out, dataSum & 0xFF, 2);
    out += kEol;
  }
  // The termination record has address 0, count 0 and header sum 0.
  out += "/00000000";
  out += kEol;
  return true;
}

}  // namespace slotex::hexfile::detail
