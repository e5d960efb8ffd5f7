// Motorola S-records: "S" type, count, address of 2/3/4 bytes, data, ones' complement checksum.

#include <algorithm>

#include "hexfile/formats.h"

namespace slotex::hexfile::detail {

// Yields 0 unless every line is a well-formed record. Otherwise it yields the highest of 4
// (S0/S1), 5 (S2/S8) and 6 (S3/S7) seen, and an S9 ends the scan early.
int checkMotorola(const Lines& lines, bool ignoreChecksums) {
  int code = 0;
  for (std::string_view l : lines) {
    if (l.size() < 10 || l[0] != 'S' || l[1] < '0' || l[1] > '9') return 0;
    // After "S", the count, address, data and checksum are all two-digit bytes, so the digit count
    // must be even.
    const std::size_t digits = l.size() - 2;
    if (digits % 2 != 0) return 0;
    const std::size_t count = digits / 2;
    unsigned sum = 0;
    int countByte = -1, last = 0;
    for (std::size_t i = 0; i < count; ++i) {
      int b = hexByte(l, 2 + 2 * i);
      if (b < 0) return 0;
      if (i == 0) countByte = b;
      // The last byte is the checksum and is left out of the sum.
      if (i + 1 < count) sum += b;
      last = b;
    }
    // The count byte counts the bytes after it: "S113…" needs 0x13 = 19 more bytes, 20 in all.
    if (count != static_cast<std::size_t>(countByte) + 1) return 0;
    // The checksum is compared with the low byte of the complemented sum of count, address and
    // data bytes.
    if (!ignoreChecksums && static_cast<unsigned>(last) != (~sum & 0xFF)) return 0;
    switch (l[1]) {
      case '0':
      case '1':
        code = std::max(code, 4);
        break;
      case '2':
      case '8':
        code = std::max(code, 5);
        break;
      case '3':
      case '7':
        code = 6;
        break;
      case '9':
        // Lines after an S9 are not looked at.
        return std::max(code, 4);
      default:  // S4, S5 and S6 are not ours
        return 0;
    }
  }
  return code;
}

void readMotorola(const Lines& lines, ByteSink& sink) {
  for (std::string_view l : lines) {
    int addressBytes = 0;
    switch (l[1]) {
      case '1':
        addressBytes = 2;
        break;
      case '2':
        addressBytes = 3;
        break;
      case '3':
        addressBytes = 4;
        break;
      case '7':
      case '8':
      case '9':
        // S7, S8 and S9 end a file, so nothing after them is read.
        return;
      default:
        continue;  // header and count records
    }
    const int count = hexByte(l, 2);
    if (count < 0) continue;
    std::uint64_t address = 0;
    bool ok = true;
    for (int i = 0; i < addressBytes; ++i) {
      int b = hexByte(l, 4 + 2 * i);
      if (b < 0) ok = false;
      // An unreadable byte adds 0 so the loop still finishes, and ok then drops the whole line.
      address = address * 256 + static_cast<std::uint64_t>(std::max(b, 0));
    }
    if (!ok) continue;
    // The count includes address and checksum, so an S1 with count 0x13 carries 19 − 2 − 1 = 16
    // data bytes.
    const int dataBytes = count - addressBytes - 1;
    const std::size_t first = 4 + 2 * static_cast<std::size_t>(addressBytes);
    for (int i = 0; i < dataBytes; ++i) {
      int b = hexByte(l, first + 2 * i);
      if (b < 0) break;
      sink.put(address + i, static_cast<std::uint8_t>(b));
    }
  }
}

bool writeMotorola(const THexList& image, std::string& out) {
  const std::uint32_t lines = lineCount(image);
  out.reserve(out.size() + std::size_t{lines} * 48 + 16);
  for (std::uint32_t n = 0; n < lines; ++n) {
    const ImageLine line = readLine(image, n);
    // A line with no used byte produces no record.
    if (line.last < 0) continue;
    const std::uint32_t address = n * 16;
    // S1 while the address fits 16 bits, then S2; S3 beyond 24 bits so that no address
    // is ever cut.
    const int addressBytes = address <= 0xFFFF ? 2 : address <= 0xFFFFFF ? 3 : 4;
    const int count = line.last + 1 + addressBytes + 1;
    out += 'S';
    // Two, three or four address bytes give S1, S2 or S3.
    out += static_cast<char>('0' + addressBytes - 1);
    appendHexField(out, count, 2);
    appendHexField(out, address, 2 * addressBytes);
    unsigned sum = count;
    for (int i = 0; i < addressBytes; ++i) sum += (address >> (8 * i)) & 0xFF;
    for (int i = 0; i <= line.last; ++i) {
      appendHexField(out, line.bytes[i], 2);
      sum += line.bytes[i];
    }
    appendHexField(out, ~sum & 0xFF, 2);
    out += kEol;
  }
  // The S9 trailer is count 3 and address 0, with checksum ~3 & 0xFF = 0xFC.
  out += "S9030000FC";
  out += kEol;
  return true;
}

}  // namespace slotex::hexfile::detail
