// Stored slot headers in words, for inspecting unit files without a programmer.

#include "slots/header_decode.h"

#include <algorithm>

#include "connection/program_entry.h"
#include "util/text.h"

namespace slotex::slots {

namespace {

std::uint32_t le(const SlotHeader& h, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v * 256 + h[at + static_cast<std::size_t>(i)];
  return v;
}

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string hexPairs(const std::uint8_t* b, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += util::hexByte(b[i]);
  return s;
}

bool sixteenBit(const std::string& family) {
  return family == "PIC24F" || family == "dsPIC30";
}

void optionWords(const SlotHeader& h, const std::string& family, std::vector<std::string>& w) {
  const std::uint8_t o = h[kOffOptions], a = h[kOffAlgorithm], m = h[kOffMode];
  if (o & 0x80) w.push_back("match device ID");
  if (family == "PSD") return;
  if (family == "PIC18J") {
    if (m & 0x08) w.push_back("reset pulse");
    if (m & 0x04) w.push_back("J94 algorithm");
  } else if (sixteenBit(family)) {
    if (o & 0x20) w.push_back("program OTP area");
    if (o & 0x10) w.push_back(family == "dsPIC30" ? "5 V erase" : "bulk erase");
    if (o & 0x08) w.push_back("configuration not verified");
    if (a & 0x10) w.push_back("program data EEPROM");
    if (m & 0x20) w.push_back("high-voltage entry");
    if (m & 0x08) w.push_back("reset pulse");
    if (m & 0x40) w.push_back("preserve data EEPROM");
  } else {
    w.push_back(o & 0x40 ? "high-voltage entry" : "low-voltage entry");
    if (o & 0x20) w.push_back("program user ID");
    if (o & 0x10) w.push_back("bulk erase");
    if (o & 0x08) w.push_back("configuration not verified");
    if (m & 0x40) w.push_back("preserve data EEPROM");
    if (family == "PIC12F-16F") {
      if (o & 0x01) w.push_back("14-bit device ID");
      if ((a & ~0x02) == 0x18) w.push_back("program data only");
      if (a & 0x02) w.push_back("user ID selected");
    } else {
      if (o & 0x01) w.push_back("skip blank EEPROM bytes");
      if (m & 0x02) w.push_back("boot block saved");
    }
  }
  if (m & 0x01) w.push_back("indicator option");
}

}  // namespace

std::string HeaderFamily(const SlotHeader& h) {
  if (h[kOffLockByte] & 0x30 && (h[kOffLockByte] & 0x08) == 0) return "PSD";
  if (h[kOffOptions] & 0x04) return "PIC12F-16F";
  if (h[kOffMode] & 0x80) return "PIC18J";
  if (h[kOffVoltage] == 0xB8) return "PIC24F";
  if (h[kOffEraseBlocks] == 0x23 && (h[kOffMode] & 0x02)) return "dsPIC30";
  return (h[kOffMode] & 0x20) ? "PIC18K" : "PIC18F";
}

DecodedSlot DecodeSlotHeader(const SlotHeader& h, const std::uint8_t* code,
                             std::uint32_t available) {
  DecodedSlot s;
  s.nextPage = le(h, 0, 2);
  s.pageCount = le(h, 3, 2);
  s.name = trimRight(std::string(h.begin() + 6, h.begin() + 38));
  s.empty = s.name.rfind(kEmptySlotName, 0) == 0;
  s.fileName = trimRight(connection::filterHeaderText(h.data() + kOffFileName, kFileNameLength));
  s.device = trimRight(connection::filterHeaderText(h.data() + kOffDeviceName, kDeviceNameLength));
  s.headerChecksumOk = HeaderChecksumHolds(h);
  if (s.empty) {
    s.family = "-";
    return s;
  }
  s.family = HeaderFamily(h);
  const bool psd = s.family == "PSD";
  s.deviceId = psd ? hexPairs(&h[41], 4) : hexPairs(&h[kOffDeviceId], 2);
  s.codeLength = le(h, kOffCodeLength, 3);
  s.codeSpace = le(h, kOffCodeSpace, 3);
  s.dataLength = le(h, kOffDataLength, 2);
  s.dataPosition = le(h, kOffDataPosition, 3);
  s.optionByte = h[kOffOptions];
  s.algorithmByte = h[kOffAlgorithm];
  s.modeByte = h[kOffMode];
  s.lockByte = h[kOffLockByte];
  s.countByte = h[kOffCount];
  s.locked = !psd && (h[kOffLockByte] & 0x02);
  if (h[kOffCount] & 0x80) s.countLimit = static_cast<std::uint16_t>(h[158] * 256 + h[159]);
  s.ledRepeat = h[kOffLedRepeat];
  switch (h[kOffVoltage]) {
    case 0xA9:
      s.voltage = "3.3 V";
      break;
    case 0xFF:
      s.voltage = "5 V";
      break;
    default:
      s.voltage = "code " + util::hexByte(h[kOffVoltage]);
  }
  // How many configuration bytes the header holds: PIC18J its mask of 8, dsPIC30 twice
  // its word count, PIC24FJ twice its count, the others their count.
  int configCount = h[kOffConfigCount];
  if (s.family == "PIC18J") configCount = 8;
  if (s.family == "dsPIC30" || (s.family == "PIC24F" && h[kOffEraseBlocks] == 0x20))
    configCount *= 2;
  configCount = std::min<int>(configCount, static_cast<int>(kMaxHeaderConfigBytes));
  s.config = hexPairs(&h[kOffConfig], configCount);
  optionWords(h, s.family, s.options);
  if (s.locked) s.options.push_back("locks the programmer");
  if (s.countLimit) s.options.push_back("count limited to " + std::to_string(*s.countLimit));

  // The code checksum covers the code length as it was measured. The 16-bit families
  // store the code space instead, so their length is measured again from the slot.
  std::uint32_t length = s.codeLength;
  if (sixteenBit(s.family)) {
    const std::uint32_t flash = std::min(s.codeSpace / 2 * 3, available);
    length = 0;
    for (std::uint32_t i = flash; i > 0; --i)
      if (code[i - 1] != 0xFF && code[i - 1] != 0x3F) {
        length = i;
        break;
      }
    length = std::min(RoundUp(length, 3u * h[kOffBlockSize + 2]), flash);
  }
  if (length <= available)
    s.codeChecksumOk = ChecksumByte(code, length) == h[kOffCodeChecksum];
  else
    s.codeChecksumOk = false;
  return s;
}

int InferPrgLayout(const hexfile::THexList& image) {
  if (image.Size() < connection::kHeaderSize) return 0;
  const std::uint32_t next = image.GetValue(0) + 256u * image.GetValue(1);
  const std::uint32_t pages = image.GetValue(3) + 256u * image.GetValue(4);
  if ((next == 1032 && pages == 1032) || (next == 258 && pages == 258)) return 3;
  if (image.GetValue(4) == 2 || (image.GetValue(4) == 4 && image.GetValue(1) != 0xFF)) return 2;
  return 0;
}

PrgInspection InspectPrg(const hexfile::THexList& image, std::optional<int> programmerType) {
  PrgInspection r;
  r.layoutType = programmerType ? *programmerType : InferPrgLayout(image);
  const auto g = GeometryOfType(r.layoutType);
  r.geometry = g ? *g : *GeometryOfType(0);
  if (!connection::isMultiSlot(static_cast<std::uint8_t>(r.layoutType))) {
    r.layout = "single-program unit";
  } else if (r.layoutType == 3) {
    r.rover1024 = image.Size() >= 2 && image.GetValue(0) + 256u * image.GetValue(1) == 258;
    r.layout = r.rover1024 ? "Rover unit, file in 1,024-byte pages" : "Rover unit";
  } else {
    r.layout = "eight-slot unit";
  }
  const std::uint32_t blocks = r.geometry.totalBytes / r.geometry.blockBytes;
  for (std::uint32_t k = 0; k < blocks; ++k) {
    const std::uint64_t start = std::uint64_t{k} * r.geometry.blockBytes;
    if (start + connection::kHeaderSize > image.Size()) break;
    SlotHeader h;
    std::copy_n(image.DataPointer(static_cast<std::uint32_t>(start)), h.size(), h.begin());
    if (h[2] != 0) break;
    const auto codeStart = static_cast<std::uint32_t>(start + connection::kHeaderSize);
    const std::uint32_t available = std::min<std::uint64_t>(
        image.Size() - codeStart, r.geometry.blockBytes - connection::kHeaderSize);
    DecodedSlot s = DecodeSlotHeader(h, image.DataPointer(codeStart), available);
    s.number = static_cast<int>(k + 1);
    s.offset = static_cast<std::uint32_t>(start);
    r.slots.push_back(std::move(s));
  }
  return r;
}

}  // namespace slotex::slots
