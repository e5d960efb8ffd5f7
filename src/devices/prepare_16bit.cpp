// PIC24 and dsPIC30. Their HEX files address program memory at twice the instruction
// address, four bytes per 24-bit instruction (three data bytes and an empty phantom byte).
// The programmer takes code, OTP and EEPROM data packed without the phantom bytes, so the
// file's text is first cut into sections by its extended linear address records, then
// each section is loaded into an image and repacked.

#include <algorithm>

#include "devices/hex_pairs.h"
#include "devices/prepare_internal.h"
#include "util/text.h"

namespace slotex::devices::detail {

namespace {

using hexfile::THexList;

constexpr const char* kFormatTitle = "File Format Warning";
constexpr const char* kPic24Message = "Error in Hex file - bad format for PIC24 Devices\rQuitting";
constexpr const char* kPic24FMessage =
    "Error in Hex file - bad format for PIC24F Devices\rQuitting";
constexpr const char* kDsPic30Message =
    "Error in Hex file - bad format for dsPIC30 Devices\rQuitting";
constexpr const char* kDsPic30NoConfigMessage =
    "Error in Hex file - no Configuration Register Data for dsPIC30 Devices\rQuitting";

constexpr const char* kEepromMarker = ":0200000400FFFB";  // 0xFF0000 and up
constexpr const char* kConfigMarker = ":0200000401F009";  // 0x1F00000 and up
constexpr const char* kOtpMarker = ":020000040100F9";     // 0x1000000 and up
constexpr const char* kCodeMarker = ":020000040000FA";

constexpr std::uint32_t kCodeSourceSize = 360000;

int loadOrFail(const PrepContext& c, const std::filesystem::path& path, THexList& image) {
  try {
    return c.load(path, image);
  } catch (const std::exception&) {
    return -1;
  }
}

// Source bytes 4i, 4i+1, 4i+2 to destination 3i, 3i+1, 3i+2 while 4i is below `bound`;
// the phantom byte 4i+3 is dropped.
void pack4to3(const THexList& source, THexList& target, std::uint64_t bound) {
  bound = std::min<std::uint64_t>(bound, source.Size());
  for (std::uint64_t s = 0, t = 0; s < bound; s += 4, t += 3) {
    for (int k = 0; k < 3; ++k) {
      if (s + k < source.Size() && t + k < target.Size()) {
        target.SetValue(static_cast<std::uint32_t>(t + k),
                        source.GetValue(static_cast<std::uint32_t>(s + k)));
      }
    }
  }
}

// Loads the split code file (PIC24FJ, dsPIC30 layout) and packs it into `code`, an image of
// the device's code size. A file that does not load is reported with `message` and leaves
// an empty code file behind, so no earlier job's code is taken for this one.
bool loadPackedCode(PrepContext& c, std::uint32_t flashSize, const std::string& message,
                    THexList& code) {
  THexList source;
  source.SetSize(kCodeSourceSize);
  code.SetSize(flashSize);
  if (loadOrFail(c, c.file(kFlashFileName), source) != 0) {
    c.fail(message, kFormatTitle);
    c.saveImage(kFlashFileName, code);
    return false;
  }
  pack4to3(source, code, static_cast<std::uint64_t>(flashSize / 3) * 4);
  return true;
}

// OTP records are re-addressed from offset 0 so that the small OTP image can hold them.
// The checksum is left as it was: the readers do not check it.
class OtpReaddresser {
 public:
  std::string operator()(const std::string& line, const char* failText) {
    std::optional<std::uint8_t> length;
    if (line.size() >= 9 && line[0] == ':') length = hexPairValue(line.substr(1, 2));
    if (!length) throw PrepareError(failText);
    std::string out =
        ":" + line.substr(1, 2) + util::hexDigits(offset_ & 0xFFFF, 4) + line.substr(7);
    offset_ += *length;
    return out;
  }

 private:
  unsigned offset_ = 0;
};

// Packs vx_otp.hex into BufferSize x 3 bytes; OtpPresent tells whether anything is left.
bool packOtp(PrepContext& c) {
  TData& d = c.data;
  THexList source;
  THexList target;
  source.SetSize(static_cast<std::uint32_t>(d.BufferSize) * 4);
  target.SetSize(static_cast<std::uint32_t>(d.BufferSize) * 3);
  if (loadOrFail(c, c.file(kOtpFileName), source) != 0) {
    c.fail(kPic24Message, kFormatTitle);
    c.saveImage(kOtpFileName, target);
    d.OtpPresent = false;
    return false;
  }
  pack4to3(source, target, source.Size());
  if (!c.saveImage(kOtpFileName, target)) {
    c.fail(kPic24Message, kFormatTitle);
    d.OtpPresent = false;
    return false;
  }
  d.OtpPresent = false;
  for (std::uint32_t a = 0; a < target.Size(); ++a) {
    if (target.GetValue(a) != 0xFF) d.OtpPresent = true;
  }
  return true;
}

std::vector<std::string> closed(std::vector<std::string> lines) {
  if (lines.empty() || lines.back() != kEndRecord) lines.push_back(kEndRecord);
  return lines;
}

bool containsAny(std::string_view line, std::initializer_list<const char*> markers) {
  return std::any_of(markers.begin(), markers.end(),
                     [&](const char* m) { return contains(line, m); });
}

// PIC24FJ: the OTP section goes to its own file, re-addressed from 0; the rest is code.
// Sets OtpPresent when the file has an OTP section.
bool splitPic24FJ(PrepContext& c) {
  try {
    auto lines = c.userLines();
    std::vector<std::string> otp;
    OtpReaddresser readdress;
    bool anyOtp = false;
    std::size_t p = 0;
    while (p < lines.size()) {
      if (!contains(lines[p], kOtpMarker)) {
        ++p;
        continue;
      }
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(p));
      anyOtp = true;
      while (p < lines.size() &&
             !containsAny(lines[p],
                          {":020000021000EC", ":020000040001", ":020000022000DC", ":020000040002F8",
                           ":020000025000AC", ":020000040005", ":02000002A0005C", ":02000004000A",
                           ":020000040015E5", kEndRecord})) {
        otp.push_back(readdress(lines[p], kPic24Message));
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(p));
      }
    }
    if (anyOtp) {
      otp.push_back(kEndRecord);
      c.saveLines(kOtpFileName, otp, kPic24Message);
      c.data.OtpPresent = true;
    }
    c.saveLines(kFlashFileName, lines, kPic24Message);
  } catch (const std::exception&) {
    c.fail(kPic24Message, kFormatTitle);
    return false;
  }
  return true;
}

// PIC24FJ: the configuration words are the last FuseCount instructions of code memory; the
// job carries the mask, the code image the words masked with it.
bool maskPic24FJConfigWords(PrepContext& c, THexList& code, std::uint32_t flashSize) {
  TData& d = c.data;
  const int words = d.FuseCount;
  if (words < 0 || 2 * words > static_cast<int>(kConfigByteCount) ||
      hexPairCount(d.ConfigMask) < static_cast<std::size_t>(2 * words) ||
      static_cast<std::int64_t>(flashSize) < 3 * static_cast<std::int64_t>(words)) {
    c.fail("Configuration mask of " + d.DeviceName + " in the device database is too short",
           "Device Data Error");
    return false;
  }
  const std::uint32_t s = flashSize - 3 * static_cast<std::uint32_t>(words);
  for (int k = 0; k < 2 * words; ++k) d.ConfigBytes[k] = hexPairAt(d.ConfigMask, k);
  for (int w = 0; w < words; ++w) {
    const std::uint32_t a = s + 3 * static_cast<std::uint32_t>(w);
    code.SetValue(a, code.GetValue(a) & d.ConfigBytes[2 * w]);
    code.SetValue(a + 1, code.GetValue(a + 1) & d.ConfigBytes[2 * w + 1]);
    code.SetValue(a + 2, 0);
  }
  if (!c.saveImage(kFlashFileName, code)) {
    c.fail(kPic24Message, kFormatTitle);
    return false;
  }
  return true;
}

// Where a PIC24F file's EEPROM section starts, when it has one.
struct Pic24FEeprom {
  bool present = false;
  std::uint32_t start = 0;
};

// PIC24F: code, EEPROM (vx_e2.hex) and configuration (vx_fuses.hex) sections, each closed
// with an end record. Clears NoConfigInFile when the file has a configuration section.
bool splitPic24F(PrepContext& c, Pic24FEeprom& eeprom) {
  TData& d = c.data;
  try {
    const auto lines = c.userLines();
    std::vector<std::string> code;
    std::vector<std::string> e2;
    std::vector<std::string> fuses;
    std::size_t p = 0;
    while (p < lines.size() && lines[p] != kEndRecord) {
      const std::string& line = lines[p];
      if (contains(line, kEepromMarker)) {
        ++p;
        if (p >= lines.size()) throw PrepareError(kPic24FMessage);
        const auto hi = hexPairValue(std::string_view(lines[p]).substr(3, 2));
        const auto lo = hexPairValue(std::string_view(lines[p]).substr(5, 2));
        if (lines[p].size() < 7 || !hi || !lo) throw PrepareError(kPic24FMessage);
        if (!eeprom.present) eeprom.start = *hi * 256u + *lo;
        eeprom.present = true;
        while (p < lines.size() && lines[p] != kConfigMarker && lines[p] != kEndRecord &&
               lines[p] != kCodeMarker) {
          e2.push_back(lines[p++]);
        }
      } else if (contains(line, kConfigMarker)) {
        d.NoConfigInFile = false;
        ++p;
        while (p < lines.size() && lines[p] != kEepromMarker && lines[p] != kEndRecord) {
          if (lines[p] != kConfigMarker && lines[p] != kCodeMarker) fuses.push_back(lines[p]);
          ++p;
        }
      } else {
        code.push_back(line);
        ++p;
      }
    }
    if (eeprom.present) c.saveLines(kE2FileName, closed(e2), kPic24FMessage);
    if (!d.NoConfigInFile) c.saveLines(kFusesFileName, closed(fuses), kPic24FMessage);
    c.saveLines(kFlashFileName, closed(code), kPic24FMessage);
  } catch (const std::exception&) {
    c.fail(kPic24FMessage, kFormatTitle);
    return false;
  }
  return true;
}

// PIC24F: the code, packed over the whole code image.
bool packPic24FCode(PrepContext& c, THexList& source) {
  const auto flashSize = static_cast<std::uint32_t>(std::max(c.data.FlashSize, 0));
  source.SetSize(0x10000);
  THexList code;
  code.SetSize(flashSize);
  if (loadOrFail(c, c.file(kFlashFileName), source) != 0) {
    c.fail(kPic24FMessage, kFormatTitle);
    return false;
  }
  pack4to3(source, code, static_cast<std::uint64_t>(flashSize / 3) * 4);
  if (!c.saveImage(kFlashFileName, code)) {
    c.fail(kPic24FMessage, kFormatTitle);
    return false;
  }
  return true;
}

// PIC24F: the EEPROM holds the low 16 bits of each instruction-sized slot, two bytes per
// word.
bool extractPic24FEeprom(PrepContext& c, THexList& source, std::uint32_t start) {
  TData& d = c.data;
  const auto size = static_cast<std::uint32_t>(std::max(d.EepromSize, 0));
  source.SetSize(0x10000);
  THexList eeprom;
  eeprom.SetSize(2 * size);
  if (loadOrFail(c, c.file(kE2FileName), source) != 0) {
    c.fail(kPic24FMessage, kFormatTitle);
    return false;
  }
  for (std::uint32_t i = 0; i < size / 2; ++i) {
    const std::uint64_t from = static_cast<std::uint64_t>(start) + 4 * i;
    if (from + 1 >= source.Size()) {
      c.fail(kPic24FMessage, kFormatTitle);
      return false;
    }
    eeprom.SetValue(2 * i, source.GetValue(static_cast<std::uint32_t>(from)));
    eeprom.SetValue(2 * i + 1, source.GetValue(static_cast<std::uint32_t>(from + 1)));
  }
  if (c.options.PreserveDataMemory) {
    // The programmer keeps the device's data memory when its first byte reads AA.
    eeprom.SetSize(size);
    if (size > 0) eeprom.SetValue(0, 0xAA);
  }
  if (!c.saveImage(kEepromFileName, eeprom)) {
    c.fail(kPic24FMessage, kFormatTitle);
    return false;
  }
  d.EepromFile = kEepromFileName;
  return true;
}

// PIC24F: one configuration byte per register, the low byte of each 4-byte slot.
bool readPic24FConfig(PrepContext& c, THexList& source) {
  TData& d = c.data;
  source.SetSize(100);
  if (loadOrFail(c, c.file(kFusesFileName), source) != 0) {
    c.fail(kPic24FMessage, kFormatTitle);
    return false;
  }
  const int n = std::clamp(d.FuseCount, 0, static_cast<int>(kConfigByteCount));
  for (int i = 0; i < n; ++i) {
    d.ConfigBytes[i] = 4 * i < 100 ? source.GetValue(4 * i) : 0xFF;
  }
  // The register at the second slot is not implemented.
  d.ConfigBytes[1] = 0;
  return true;
}

// Which sections a dsPIC30 file has besides its code.
struct DsPic30Sections {
  bool eeprom = false;
  bool config = false;
};

// dsPIC30: code, EEPROM, configuration and OTP sections. A line that ends a section is
// examined again, as it may start the next one. Sets OtpPresent, and EepromFile to the
// split EEPROM file, when the file has those sections.
bool splitDsPic30(PrepContext& c, DsPic30Sections& found) {
  TData& d = c.data;
  try {
    auto lines = c.userLines();
    std::vector<std::string> eeprom;
    std::vector<std::string> fuses;
    std::vector<std::string> otp;
    OtpReaddresser readdress;
    auto take = [&](std::size_t p) {
      std::string l = std::move(lines[p]);
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(p));
      return l;
    };
    std::size_t p = 0;
    while (p < lines.size()) {
      const std::string& line = lines[p];
      if (contains(line, kEepromMarker)) {
        take(p);
        found.eeprom = true;
        while (p < lines.size() &&
               !containsAny(lines[p], {kCodeMarker, kConfigMarker, kOtpMarker, kEndRecord})) {
          eeprom.push_back(take(p));
        }
      } else if (contains(line, kConfigMarker)) {
        take(p);
        found.config = true;
        while (p < lines.size() && !containsAny(lines[p], {kCodeMarker, kConfigMarker, kOtpMarker,
                                                           kEepromMarker, kEndRecord})) {
          fuses.push_back(take(p));
        }
      } else if (contains(line, kOtpMarker)) {
        take(p);
        d.OtpPresent = true;
        while (p < lines.size() && !containsAny(lines[p], {kCodeMarker, kConfigMarker, kOtpMarker,
                                                           kEepromMarker, kEndRecord})) {
          otp.push_back(readdress(take(p), kDsPic30Message));
        }
      } else {
        ++p;
      }
    }
    if (d.OtpPresent) {
      otp.push_back(kEndRecord);
      c.saveLines(kOtpFileName, otp, kDsPic30Message);
    }
    c.saveLines(kFlashFileName, lines, kDsPic30Message);
    if (found.eeprom) {
      eeprom.push_back(kEndRecord);
      c.saveLines(kEepromFileName, eeprom, kDsPic30Message);
      d.EepromFile = c.file(kEepromFileName).string();
    }
    if (found.config) {
      fuses.push_back(kEndRecord);
      c.saveLines(kFusesFileName, fuses, kDsPic30Message);
    }
  } catch (const std::exception&) {
    d.OtpPresent = false;
    d.EepromFile.clear();
    c.fail(kDsPic30Message, kFormatTitle);
    return false;
  }
  return true;
}

// dsPIC30: the EEPROM ends at the top of the 0xFF0000 block, two bytes per word slot.
bool extractDsPic30Eeprom(PrepContext& c, THexList& source) {
  if (loadOrFail(c, c.file(kEepromFileName), source) != 0) {
    c.fail(kDsPic30Message, kFormatTitle);
    return false;
  }
  const auto size = static_cast<std::uint32_t>(std::clamp(c.data.EepromSize, 0, 0x8000));
  const std::uint32_t base = 0x10000 - 2 * size;
  THexList eeprom;
  eeprom.SetSize(size);
  for (std::uint32_t i = 0; 2 * i < size; ++i) {
    eeprom.SetValue(2 * i, source.GetValue(base + 4 * i));
    if (2 * i + 1 < size) eeprom.SetValue(2 * i + 1, source.GetValue(base + 4 * i + 1));
  }
  if (!c.saveImage(kEepromFileName, eeprom)) {
    c.fail(kDsPic30Message, kFormatTitle);
    return false;
  }
  return true;
}

// dsPIC30: the configuration registers are the low 16 bits of each 4-byte slot.
bool readDsPic30Config(PrepContext& c, THexList& source) {
  TData& d = c.data;
  if (loadOrFail(c, c.file(kFusesFileName), source) != 0) {
    c.fail(kDsPic30NoConfigMessage, kFormatTitle);
    d.NoConfigInFile = false;
    return false;
  }
  const int n = std::clamp(d.FuseCount, 0, static_cast<int>(kConfigByteCount));
  for (int k = 0; k < n; k += 2) {
    d.ConfigBytes[k] = source.GetValue(2 * k);
    if (k + 1 < static_cast<int>(kConfigByteCount))
      d.ConfigBytes[k + 1] = source.GetValue(2 * k + 1);
  }
  d.NoConfigInFile = false;
  return true;
}

}  // namespace

bool PreparePic24FJ(PrepContext& c) {
  TData& d = c.data;
  d.OtpPresent = false;
  d.EepromFile.clear();  // no data EEPROM on these devices; never a previous job's

  if (!splitPic24FJ(c)) return false;
  const auto flashSize = static_cast<std::uint32_t>(std::max(d.FlashSize, 0));
  THexList code;
  if (!loadPackedCode(c, flashSize, kPic24Message, code)) return false;
  if (!maskPic24FJConfigWords(c, code, flashSize)) return false;
  d.NoConfigInFile = false;

  if (d.OtpPresent && !packOtp(c)) return false;
  return true;
}

bool PreparePic24F(PrepContext& c) {
  TData& d = c.data;
  d.NoConfigInFile = true;
  d.EepromFile.clear();

  Pic24FEeprom eeprom;
  if (!splitPic24F(c, eeprom)) return false;
  // One source image serves the code, the EEPROM and the configuration in turn.
  THexList source;
  if (!packPic24FCode(c, source)) return false;
  if (eeprom.present && !extractPic24FEeprom(c, source, eeprom.start)) return false;
  if (d.NoConfigInFile) return true;
  return readPic24FConfig(c, source);
}

bool PrepareDsPic30(PrepContext& c) {
  TData& d = c.data;
  d.OtpPresent = false;
  d.EepromFile.clear();

  DsPic30Sections found;
  if (!splitDsPic30(c, found)) return false;
  d.NoConfigInFile = !found.config;

  const auto flashSize = static_cast<std::uint32_t>(std::max(d.FlashSize, 0));
  THexList code;
  if (!loadPackedCode(c, flashSize, kDsPic30Message, code)) return false;
  if (!c.saveImage(kFlashFileName, code)) {
    c.fail(kDsPic30Message, kFormatTitle);
    return false;
  }
  // The EEPROM and configuration files load into an image as large as the code's source.
  THexList source;
  source.SetSize(kCodeSourceSize);
  if (found.eeprom && !extractDsPic30Eeprom(c, source)) return false;
  if (found.config && !readDsPic30Config(c, source)) return false;

  if (d.OtpPresent && !packOtp(c)) return false;
  return true;
}

}  // namespace slotex::devices::detail
