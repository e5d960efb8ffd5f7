// Stored slot headers in words, for inspecting unit files without a programmer.

#include "slots/header_decode.h"

#include <algorithm>

#include "connection/program_entry.h"
#include "connection/programmer_models.h"
#include "slots/prg_file.h"
#include "util/little_endian.h"
#include "util/text.h"

namespace slotex::slots {

using namespace connection;  // the slot header layout

namespace {

std::string trimmed(std::string_view s) {
  return std::string(util::trimRight(s));
}

// These two families store the code space rather than a measured code length, and their option
// bits read differently from the PIC12F-16F and PIC18 ones.
bool sixteenBit(const std::string& family) {
  return family == "PIC24F" || family == "dsPIC30";
}

// Appends to `w` without clearing it; PSD slots get at most the device-ID word, while every other
// family also reaches the indicator test at the end.
void optionWords(const SlotHeader& h, const std::string& family, std::vector<std::string>& w) {
  const std::uint8_t o = h[kHeaderOptions], a = h[kHeaderAlgorithm], m = h[kHeaderMode];
  if (o & kOptionMatchDeviceId) w.push_back("match device ID");
  if (family == "PSD") return;
  if (family == "PIC18J") {
    if (m & kModeResetPulse) w.push_back("reset pulse");
    if (m & kModeAlgorithm) w.push_back("J94 algorithm");
  } else if (sixteenBit(family)) {
    if (o & kOptionUserIdOrOtp) w.push_back("program OTP area");
    if (o & kOptionBulkErase) w.push_back(family == "dsPIC30" ? "5 V erase" : "bulk erase");
    if (o & kOptionNoVerifyConfig) w.push_back("configuration not verified");
    if (a & kAlgorithmEeprom) w.push_back("program data EEPROM");
    if (m & kModeFamilyMarker) w.push_back("high-voltage entry");
    if (m & kModeResetPulse) w.push_back("reset pulse");
    if (m & kModePreserveData) w.push_back("preserve data EEPROM");
  } else {
    // Every slot that reaches this branch (PIC12F-16F, PIC18F, PIC18K) gets exactly one entry
    // word, so its list is never empty.
    w.push_back(o & kOptionHighVoltage ? "high-voltage entry" : "low-voltage entry");
    if (o & kOptionUserIdOrOtp) w.push_back("program user ID");
    if (o & kOptionBulkErase) w.push_back("bulk erase");
    if (o & kOptionNoVerifyConfig) w.push_back("configuration not verified");
    if (m & kModePreserveData) w.push_back("preserve data EEPROM");
    if (family == "PIC12F-16F") {
      // Option bit 0x01 means a 14-bit device ID here but skipping blank EEPROM bytes in the PIC18
      // families below.
      if (o & 0x01) w.push_back("14-bit device ID");
      // The user-ID bit is masked out before comparing, so "program data only" and "user ID
      // selected" can both be listed.
      if ((a & ~kAlgorithmUserId) == 0x18) w.push_back("program data only");
      if (a & kAlgorithmUserId) w.push_back("user ID selected");
    } else {
      if (o & 0x01) w.push_back("skip blank EEPROM bytes");
      if (m & kModeBootSave) w.push_back("boot block saved");
    }
  }
  if (m & kModeIndicator) w.push_back("indicator option");
}

}  // namespace

// The tests run in priority order and the first match wins, so a header carrying several family
// markers takes the earliest one; a header matching none ends up PIC18K or PIC18F by its family
// marker bit.
std::string HeaderFamily(const SlotHeader& h) {
  // PSD slots carry 0x30 in the lock byte and never the base bit every other family sets.
  if (h[kHeaderLock] & 0x30 && (h[kHeaderLock] & kLockBase) == 0) return "PSD";
  if (h[kHeaderOptions] & kOptionPic16Family) return "PIC12F-16F";
  if (h[kHeaderMode] & kModePic18JFamily) return "PIC18J";
  if (h[kHeaderVoltage] == kVoltagePic24) return "PIC24F";
  // A dsPIC30 needs both this erase-block value and the boot-save bit; with either missing the
  // header falls through to the PIC18 choice.
  if (h[kHeaderEraseBlocks] == 0x23 && (h[kHeaderMode] & kModeBootSave)) return "dsPIC30";
  return (h[kHeaderMode] & kModeFamilyMarker) ? "PIC18K" : "PIC18F";
}

DecodedSlot DecodeSlotHeader(const SlotHeader& h, const std::uint8_t* code,
                             std::uint32_t available) {
  DecodedSlot s;
  s.nextPage = util::readLe16(&h[kHeaderNextPage]);
  s.pageCount = util::readLe16(&h[kHeaderPageCount]);
  s.name =
      trimmed(std::string_view(reinterpret_cast<const char*>(&h[kHeaderName]), kHeaderNameLength));
  // rfind at position 0 is a prefix test: a name that begins with the empty-slot marker means a
  // deleted slot.
  s.empty = s.name.rfind(kEmptySlotName, 0) == 0;
  s.fileName = trimmed(filterHeaderText(&h[kHeaderFileName], kHeaderFileNameLength));
  s.device = trimmed(filterHeaderText(&h[kHeaderDevice], kHeaderDeviceLength));
  s.headerChecksumOk = HeaderChecksumHolds(h);
  // A deleted slot stops here, so its family-dependent fields keep their defaults and
  // codeChecksumOk stays nullopt.
  if (s.empty) {
    s.family = "-";
    return s;
  }
  s.family = HeaderFamily(h);
  const bool psd = s.family == "PSD";
  // PSD slots keep a four-byte device ID at their own offset; the others keep two bytes.
  s.deviceId =
      psd ? util::hexBytes(&h[kHeaderPsdDeviceId], 4) : util::hexBytes(&h[kHeaderDeviceId], 2);
  s.codeLength = readHeader24(&h[kHeaderCodeLength]);
  s.codeSpace = readHeader24(&h[kHeaderCodeSpace]);
  s.dataLength = util::readLe16(&h[kHeaderDataLength]);
  s.dataPosition = readHeader24(&h[kHeaderDataPosition]);
  s.optionByte = h[kHeaderOptions];
  s.algorithmByte = h[kHeaderAlgorithm];
  s.modeByte = h[kHeaderMode];
  s.lockByte = h[kHeaderLock];
  s.countByte = h[kHeaderCount];
  // PSD slots never count as locked, because their lock byte is read as a family marker.
  s.locked = !psd && (h[kHeaderLock] & kLockProgrammer);
  // The count limit is stored high byte first, unlike the little-endian fields above; bytes 0x01
  // 0x2C give 300.
  if (h[kHeaderCount] & kCountLimited)
    s.countLimit =
        static_cast<std::uint16_t>(h[kHeaderCountLimit] * 256 + h[kHeaderCountLimit + 1]);
  s.ledRepeat = h[kHeaderLedRepeat];
  switch (h[kHeaderVoltage]) {
    case kVoltage3V3:
      s.voltage = "3.3 V";
      break;
    case kVoltage5V:
      s.voltage = "5 V";
      break;
    // Any other voltage code is shown as its hex value rather than rejected.
    default:
      s.voltage = "code " + util::hexByte(h[kHeaderVoltage]);
  }
  // How many configuration bytes the header holds: PIC18J its mask of 8, dsPIC30 twice
  // its word count, PIC24FJ twice its count, the others their count.
  int configCount = h[kHeaderConfigCount];
  if (s.family == "PIC18J") configCount = 8;
  if (s.family == "dsPIC30" || (s.family == "PIC24F" && h[kHeaderEraseBlocks] == 0x20))
    configCount *= 2;
  // The clamp keeps the hex dump inside the header's configuration field even when a doubled or
  // stored count exceeds it.
  configCount = std::min<int>(configCount, static_cast<int>(kHeaderConfigLength));
  s.config = util::hexBytes(&h[kHeaderConfig], configCount);
  optionWords(h, s.family, s.options);
  if (s.locked) s.options.push_back("locks the programmer");
  if (s.countLimit) s.options.push_back("count limited to " + std::to_string(*s.countLimit));

  // The code checksum covers the code length as it was measured. The 16-bit families
  // store the code space instead, so their length is measured again from the slot.
  std::uint32_t length = s.codeLength;
  if (sixteenBit(s.family)) {
    // Each two units of code space take three bytes in the slot; a code space of 0x2000 gives
    // 0x3000 bytes, capped at what the slot supplies.
    const std::uint32_t flash = std::min(s.codeSpace / 2 * 3, available);
    length = 0;
    // Scans back from the end for the last byte that is neither 0xFF nor 0x3F; an all-blank area
    // leaves the length at 0.
    for (std::uint32_t i = flash; i > 0; --i)
      if (code[i - 1] != 0xFF && code[i - 1] != 0x3F) {
        length = i;
        break;
      }
    // The measured end goes through RoundUp with three times the header's buffer size, then is
    // capped again so it never passes flash.
    length = std::min(RoundUp(length, 3u * h[kHeaderBufferSize]), flash);
  }
  // A length beyond the bytes supplied cannot be checked and counts as a failed checksum rather
  // than reading past the slot.
  if (length <= available)
    s.codeChecksumOk = ChecksumByte(code, length) == h[kHeaderCodeChecksum];
  else
    s.codeChecksumOk = false;
  return s;
}

int InferPrgLayout(const hexfile::THexList& image) {
  // An image too short to hold one header is taken as a single-program file.
  if (image.Size() < kHeaderSize) return kTypeV1Single;
  const std::uint16_t next = FirstNextPage(image);
  const std::uint32_t pages = util::readLe16(image.DataPointer(kHeaderPageCount));
  // A Rover file's first slot spans exactly the pages its header points past.
  if (RoverLayout(next) != RoverPrgLayout::Unusable && pages == next) return kTypeRover;
  // The high bytes of page count and next pointer decide; passing V1 single as the connected type
  // means a match names a V1 type, never a V3 one.
  return PrgFileType(image.GetValue(kHeaderPageCount + 1), image.GetValue(kHeaderNextPage + 1),
                     kTypeV1Single, {});
}

PrgInspection InspectPrg(const hexfile::THexList& image, std::optional<int> programmerType) {
  PrgInspection r;
  r.layoutType = programmerType ? *programmerType : InferPrgLayout(image);
  const ProgrammerModel* model = findProgrammerModel(r.layoutType);
  // An unknown programmer type falls back to the single-program model, so geometry is always set.
  if (!model) model = findProgrammerModel(kTypeV1Single);
  r.geometry = GeometryOf(*model);
  if (!model->multiSlot()) {
    r.layout = "single-program unit";
  } else if (model->kind == UnitKind::Rover) {
    r.rover1024 = RoverLayout(FirstNextPage(image)) == RoverPrgLayout::Pages1024;
    r.layout = r.rover1024 ? "Rover unit, file in 1,024-byte pages" : "Rover unit";
  } else {
    r.layout = "eight-slot unit";
  }
  // Slots are read block by block from offset 0, one header at the start of each block.
  const std::uint32_t blocks = r.geometry.totalBytes / r.geometry.blockBytes;
  for (std::uint32_t k = 0; k < blocks; ++k) {
    const std::uint64_t start = std::uint64_t{k} * r.geometry.blockBytes;
    if (start + kHeaderSize > image.Size()) break;
    SlotHeader h;
    std::copy_n(image.DataPointer(static_cast<std::uint32_t>(start)), h.size(), h.begin());
    // The first block whose valid byte is not zero ends the list; blocks after it are not read.
    if (h[kHeaderValid] != 0) break;
    const auto codeStart = static_cast<std::uint32_t>(start + kHeaderSize);
    // Limited both by what remains of the image and by the block, so the code checksum never reads
    // into the next block or past the image.
    const std::uint32_t available =
        std::min<std::uint64_t>(image.Size() - codeStart, r.geometry.blockBytes - kHeaderSize);
    DecodedSlot s = DecodeSlotHeader(h, image.DataPointer(codeStart), available);
    s.number = static_cast<int>(k + 1);
    s.offset = static_cast<std::uint32_t>(start);
    r.slots.push_back(std::move(s));
  }
  return r;
}

}  // namespace slotex::slots
