/*
 * Reads and edits an FTDI configuration EEPROM image held in memory, with little-endian 16-bit
 * words. It can size a 256-byte read, compute and store the checksum, find the three string
 * descriptors through their pointer pairs, and place the user area after them. The function layout
 * checks the pointers and derives the ranges that decode, userArea and setUserArea then take as
 * given. Edits made through setIds or setUserArea leave the checksum word stale until
 * updateChecksum runs.
 */
#include "link/ftdi_eeprom_image.h"

#include <algorithm>
#include <string>

namespace slotex::link::ftdi_eeprom {

namespace {

std::uint16_t wordAt(std::span<const std::uint8_t> image, std::size_t byte) {
  return static_cast<std::uint16_t>(image[byte] | image[byte + 1] << 8);
}

void putWord(std::span<std::uint8_t> image, std::size_t byte, std::uint16_t value) {
  image[byte] = static_cast<std::uint8_t>(value & 0xFF);
  image[byte + 1] = static_cast<std::uint8_t>(value >> 8);
}

bool validSize(std::size_t size) {
  return size == 128 || size == 256;
}

// The descriptor the pointer pair at `pointer` leads to. `ok` is false when the pair
// leads nowhere sensible; an absent string (length 0) is fine and has no range.
struct Lookup {
  bool ok = true;
  std::optional<Range> range;
};

Lookup findString(std::span<const std::uint8_t> image, std::size_t pointer) {
  std::size_t length = image[pointer + 1];
  if (length == 0) return {};
  // Masking with size - 1 takes the offset modulo the size, which works because only 128 or 256
  // reach here; for example, 0x94 & 0x7F gives 0x14.
  std::size_t offset = image[pointer] & (image.size() - 1);
  // The bound stops short of the checksum word; in a 128-byte part, offset 0x60 with length 0x1E
  // ends at 0x7E and is accepted.
  if (length < 2 || length % 2 != 0 || offset + length > image.size() - 2) return {false, {}};
  if (image[offset] != length || image[offset + 1] != 0x03) return {false, {}};
  return {true, Range{offset, offset + length}};
}

std::string textOf(std::span<const std::uint8_t> image, const std::optional<Range>& range) {
  std::string text;
  if (!range) return text;
  for (std::size_t i = range->begin + 2; i + 1 < range->end; i += 2) {
    std::uint16_t c = wordAt(image, i);
    // Each UTF-16 unit outside ASCII becomes '?', so the text has one char per character.
    text += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return text;
}

}  // namespace

std::size_t detectSize(std::span<const std::uint8_t> raw) {
  // A read shorter than 256 bytes cannot be checked for mirroring, so any 128 bytes or more counts
  // as a 128-byte part.
  if (raw.size() < kMaxSize) return raw.size() >= 128 ? 128 : 0;
  if (std::all_of(raw.begin(), raw.begin() + kMaxSize, [](std::uint8_t b) { return b == 0xFF; }))
    return 0;
  // In a 128-byte part the upper half reads back as a copy of the lower half.
  if (std::equal(raw.begin(), raw.begin() + 128, raw.begin() + 128)) return 128;
  return 256;
}

std::uint16_t checksum(std::span<const std::uint8_t> image) {
  std::uint16_t sum = 0xAAAA;
  // The last word is skipped because it holds the checksum itself; 128 bytes give 63 words.
  for (std::size_t byte = 0; byte + 2 < image.size(); byte += 2) {
    sum ^= wordAt(image, byte);
    // After each XOR the sum is rotated left by one bit.
    sum = static_cast<std::uint16_t>(sum << 1 | sum >> 15);
  }
  return sum;
}

bool checksumValid(std::span<const std::uint8_t> image) {
  if (!validSize(image.size())) return false;
  return wordAt(image, image.size() - 2) == checksum(image);
}

void updateChecksum(std::span<std::uint8_t> image) {
  if (!validSize(image.size())) return;
  putWord(image, image.size() - 2, checksum(image));
}

std::optional<Layout> layout(std::span<const std::uint8_t> image, Chip chip) {
  if (!validSize(image.size())) return std::nullopt;
  Layout result;
  auto manufacturer = findString(image, 0x0E);
  auto description = findString(image, 0x10);
  auto serial = findString(image, 0x12);
  if (!manufacturer.ok || !description.ok || !serial.ok) return std::nullopt;
  result.manufacturer = manufacturer.range;
  result.description = description.range;
  result.serialNumber = serial.range;
  std::size_t begin = chip.headerEnd;
  for (const auto& r : {result.manufacturer, result.description, result.serialNumber})
    if (r) begin = std::max(begin, r->end);
  // Rounds up to an even address, so 0x2F becomes 0x30.
  begin = (begin + 1) & ~std::size_t{1};
  std::size_t end = image.size() - 2;
  // The third byte of the record is the PnP value and may be anything.
  if (chip.portNameRecord && begin + 4 <= end && image[begin] == 0x02 && image[begin + 1] == 0x03 &&
      image[begin + 3] == 0x00)
    begin += 4;
  // Clamping keeps begin from passing the checksum word.
  result.userArea = Range{std::min(begin, end), end};
  return result;
}

std::optional<FtProgramData> decode(std::span<const std::uint8_t> image, Chip chip) {
  auto where = layout(image, chip);
  if (!where) return std::nullopt;
  FtProgramData data;
  data.vendorId = wordAt(image, 0x02);
  data.productId = wordAt(image, 0x04);
  data.selfPowered = (image[0x08] & 0x40) != 0;
  data.remoteWakeup = (image[0x08] & 0x20) != 0;
  // The byte counts units of 2 mA, so 0x32 gives 100.
  data.maxPower = static_cast<std::uint16_t>(image[0x09] * 2);
  data.manufacturer = textOf(image, where->manufacturer);
  data.description = textOf(image, where->description);
  data.serialNumber = textOf(image, where->serialNumber);
  data.opaque.assign(image.begin(), image.end());
  return data;
}

void setIds(std::span<std::uint8_t> image, std::uint16_t vendorId, std::uint16_t productId) {
  putWord(image, 0x02, vendorId);
  putWord(image, 0x04, productId);
}

std::vector<std::uint8_t> userArea(std::span<const std::uint8_t> image, const Layout& layout) {
  const Range& r = layout.userArea;
  return std::vector<std::uint8_t>(image.begin() + r.begin, image.begin() + r.begin + r.size());
}

bool setUserArea(std::span<std::uint8_t> image, const Layout& layout,
                 std::span<const std::uint8_t> bytes) {
  // On a false return the image is left untouched; the checksum is not refreshed here.
  if (bytes.size() > layout.userArea.size()) return false;
  std::copy(bytes.begin(), bytes.end(), image.begin() + layout.userArea.begin);
  return true;
}

}  // namespace slotex::link::ftdi_eeprom
