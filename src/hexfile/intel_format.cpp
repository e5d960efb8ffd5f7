// Intel HEX: ":" length, 16-bit offset, type, data, two's complement checksum.

#include <algorithm>

#include "hexfile/formats.h"

namespace slotex::hexfile::detail {

// Every line must be a well-formed record. The code is the largest kind seen: 1 for data only, 2
// once a 02 record appears, 3 for any 03, 04 or 05. An end record stops the scan and the lines
// after it are not checked.
int checkIntel(const Lines& lines, bool ignoreChecksums) {
  int code = 0;
  for (std::string_view l : lines) {
    if (l.size() < 11 || l[0] != ':') return 0;
    const std::size_t digits = l.size() - 1;
    if (digits % 2 != 0) return 0;
    const std::size_t count = digits / 2;
    unsigned sum = 0;
    int length = -1, type = -1, last = 0;
    for (std::size_t i = 0; i < count; ++i) {
      int b = hexByte(l, 1 + 2 * i);
      if (b < 0) return 0;
      if (i == 0) length = b;
      if (i == 3) type = b;
      // The last byte is left out of the running sum; ":00000001FF" gives sum 1 and last 0xFF, and
      // 0x100 & 0xFF is 0.
      if (i + 1 < count) sum += b;
      last = b;
    }
    // The count must be the data length plus the five fixed bytes; ":00000001FF" has 11
    // characters, five bytes and length 0.
    if (count != static_cast<std::size_t>(length) + 5) return 0;
    if (!ignoreChecksums && ((sum + last) & 0xFF) != 0) return 0;
    switch (type) {
      case 0x00:
        code = std::max(code, 1);
        break;
      case 0x01:
        return std::max(code, 1);
      case 0x02:
        code = std::max(code, 2);
        break;
      case 0x03:
      case 0x04:
      case 0x05:
        code = 3;
        break;
      default:
        return 0;
    }
  }
  return code;
}

// Lines that fail to parse are skipped, not reported. A data address adds both bases: after an 04
// record holding 0001, offset 0x0010 lands at 0x10010.
void readIntel(const Lines& lines, ByteSink& sink) {
  std::uint64_t linear = 0, segment = 0;
  for (std::string_view l : lines) {
    const int length = hexByte(l, 1);
    const int offHi = hexByte(l, 3), offLo = hexByte(l, 5);
    const int type = hexByte(l, 7);
    if (length < 0 || offHi < 0 || offLo < 0 || type < 0) continue;
    const std::uint64_t offset = static_cast<std::uint64_t>(offHi) * 256 + offLo;
    switch (type) {
      case 0x00: {
        const std::uint64_t base = linear * 65536 + segment * 16 + offset;
        for (int i = 0; i < length; ++i) {
          int b = hexByte(l, 9 + 2 * i);
          // A record shorter than its length field stops after its last whole byte.
          if (b < 0) break;
          sink.put(base + i, static_cast<std::uint8_t>(b));
        }
        break;
      }
      case 0x01:
        return;
      case 0x02:
      case 0x04: {
        // A record too short to carry the two address bytes leaves the address as it was.
        int hi = length >= 2 ? hexByte(l, 9) : -1, lo = length >= 2 ? hexByte(l, 11) : -1;
        if (hi < 0 || lo < 0) break;
        (type == 0x02 ? segment : linear) = static_cast<std::uint64_t>(hi) * 256 + lo;
        break;
      }
      default:
        break;  // start addresses (03, 05) mean nothing to a memory image
    }
  }
}

namespace {

// length must not exceed 255 or the stack buffer overflows; writeIntel passes at most 16.
void appendRecord(std::string& out, int type, std::uint32_t offset, const std::uint8_t* data,
                  int length) {
  constexpr const char* digits = util::kUpperHexDigits;
  // A record is at most 11 + 2 x 255 characters; built on the stack, appended once.
  char buffer[11 + 2 * 255 + 2];
  char* p = buffer;
  auto put = [&p](unsigned byte) {
    *p++ = digits[(byte >> 4) & 0xF];
    *p++ = digits[byte & 0xF];
  };
  unsigned sum = length + (offset >> 8) + (offset & 0xFF) + type;
  *p++ = ':';
  put(length);
  put(offset >> 8);
  put(offset & 0xFF);
  put(type);
  for (int i = 0; i < length; ++i) {
    put(data[i]);
    sum += data[i];
  }
  // The checksum is the two's complement of the low byte of the sum; an end record has sum 1,
  // giving FF.
  put((0x100 - (sum & 0xFF)) & 0xFF);
  *p++ = '\r';
  *p++ = '\n';
  out.append(buffer, static_cast<std::size_t>(p - buffer));
}

void appendLinearAddress(std::string& out, std::uint32_t upper) {
  // The checksum covers both bytes of the upper address half, so it stays right for
  // images beyond 16 MiB too.
  const std::uint8_t data[2] = {static_cast<std::uint8_t>(upper >> 8),
                                static_cast<std::uint8_t>(upper & 0xFF)};
  appendRecord(out, 0x04, 0, data, 2);
}

}  // namespace

bool writeIntel(const THexList& image, std::string& out) {
  const std::uint32_t lines = lineCount(image);
  out.reserve(out.size() + std::size_t{lines} * 45 + 32);
  // A leading 04 record of 0 is written only when the data pass 0xFFFF, so small images need none.
  if (image.LastUsedAddress() > 0xFFFF) appendLinearAddress(out, 0);
  for (std::uint32_t n = 0; n < lines; ++n) {
    if (n >= 4096 && n % 4096 == 0) appendLinearAddress(out, n / 4096);
    const ImageLine line = readLine(image, n);
    // Lines that are all 0xFF are left out, and trailing 0xFF bytes are cut from the others;
    // leading 0xFF bytes stay in the record.
    if (line.last < 0) continue;
    appendRecord(out, 0x00, (n * 16) & 0xFFFF, line.bytes.data(), line.last + 1);
  }
  out += ":00000001FF";
  out += kEol;
  return true;
}

}  // namespace slotex::hexfile::detail
