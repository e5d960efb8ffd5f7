// PIC12F/16F, PIC18J and PSD: the user's file is loaded into a byte image (addresses as in
// the file) and the code layout is cut out of it.

#include <algorithm>
#include <optional>

#include "devices/hex_pairs.h"
#include "devices/prepare_internal.h"

namespace slotex::devices::detail {

namespace {

using hexfile::THexList;

std::uint8_t byteAt(const THexList& image, std::int64_t address) {
  if (address < 0 || address >= static_cast<std::int64_t>(image.Size())) return 0xFF;
  return image.GetValue(static_cast<std::uint32_t>(address));
}

bool enhancedMidRange(const TData& d) {
  return d.Column == 12 || d.Column == 15;
}

// Byte address of the baseline (16F5x) configuration word 0xFFF in a HEX file.
constexpr std::int64_t kBaselineConfigAddress = 2 * 0xFFF;

// The user's file loaded into `image`: the loader's result code, or nullopt when the file
// cannot be read (reported here).
std::optional<int> loadUserFile(PrepContext& c, THexList& image) {
  try {
    return c.load(c.data.HexFileName, image);
  } catch (const std::exception& e) {
    c.fail(e.what(), "File Load Error");
    return std::nullopt;
  }
}

// The device's code from the file image, erased words completed to 3FFF, written to the
// split code file. Code beyond the device's code space is refused rather than dropped.
bool extractPic16Code(PrepContext& c, const THexList& fileImage, bool baseline) {
  const TData& d = c.data;
  const int flashSize = std::max(d.FlashSize, 0);
  THexList code;
  code.SetSize(static_cast<std::uint32_t>(flashSize));
  for (int a = 0; a < flashSize; ++a) code.SetValue(a, byteAt(fileImage, a));
  // An erased 14-bit word is 3FFF, low byte first.
  for (int a = 0; a + 1 < flashSize; a += 2) {
    if (code.GetValue(a) == 0xFF && code.GetValue(a + 1) == 0xFF) code.SetValue(a + 1, 0x3F);
  }

  if (!baseline) {
    // Code beyond the device would be dropped without a word. Classic devices keep their
    // configuration from 0x4000 on; enhanced ones from 0x10000, so for them the whole
    // space below that is code space.
    const int codeSpaceEnd = enhancedMidRange(d) ? 0xFFFF : 0x3FFF;
    if (flashSize < codeSpaceEnd) {
      for (int a = flashSize; a <= codeSpaceEnd; ++a) {
        if (fileImage.GetValue(a) != 0xFF) {
          c.fail("Code size is greater than Device code size\rQuitting", "File Size Warning");
          return false;
        }
      }
    }
  }

  if (!c.saveImage(kFlashFileName, code)) {
    c.fail("Can not write " + c.file(kFlashFileName).string(), "File Write Error");
    return false;
  }
  return true;
}

// The data EEPROM, one byte per word of the file, written to the split EEPROM file when it
// holds anything or the device's data memory is to be kept. Sets EepromFile accordingly.
bool extractPic16Eeprom(PrepContext& c, const THexList& fileImage) {
  TData& d = c.data;
  d.EepromFile.clear();
  if (d.EepromSize < 1) return true;
  const int base = enhancedMidRange(d) ? 0x1E000 : 0x4200;
  THexList eeprom;
  eeprom.SetSize(static_cast<std::uint32_t>(d.EepromSize));
  bool any = false;
  for (int i = 0; i < d.EepromSize; ++i) {
    const std::uint8_t v = byteAt(fileImage, base + 2 * i);
    eeprom.SetValue(i, v);
    any = any || v != 0xFF;
  }
  if (any) {
    if (!c.saveImage(kEepromFileName, eeprom)) {
      c.fail("Can not write " + c.file(kEepromFileName).string(), "File Write Error");
      return false;
    }
    d.EepromFile = kEepromFileName;
  }
  if (c.options.PreserveDataMemory) {
    // The programmer keeps the device's data memory when its first byte reads AA.
    eeprom.SetValue(0, 0xAA);
    if (!c.saveImage(kEepromFileName, eeprom)) {
      c.fail("Can not write " + c.file(kEepromFileName).string(), "File Write Error");
      return false;
    }
    d.EepromFile = kEepromFileName;
  }
  return true;
}

// Configuration words and user IDs from the file image; true when the file sets a user ID.
bool readPic16ConfigAndIds(TData& d, const THexList& fileImage, bool baseline) {
  bool userIdFound = false;
  if (baseline) {
    // The baseline configuration word is at word 0xFFF on every one of these devices,
    // whatever their code size; its low byte holds every implemented bit.
    d.ConfigBytes[0] = byteAt(fileImage, kBaselineConfigAddress);
    const std::int64_t after = static_cast<std::int64_t>(d.EepromSize) + std::max(d.FlashSize, 0);
    for (int i = 0; i < 4; ++i) {
      d.UserIdBytes[i] = byteAt(fileImage, after + 1 + i);
      userIdFound = userIdFound || d.UserIdBytes[i] != 0xFF;
    }
  } else {
    const int base = enhancedMidRange(d) ? 0x10000 : 0x4000;
    std::fill(d.UserIdBytes.begin(), d.UserIdBytes.begin() + 16, 0xFF);
    for (int i = 0; i < 8; ++i) {
      d.UserIdBytes[i] = byteAt(fileImage, base + i);
      userIdFound = userIdFound || d.UserIdBytes[i] != 0xFF;
    }
    // Five 14-bit words from word address base/2 + 7, low byte first.
    for (int k = 0; k < 5; ++k) {
      d.ConfigBytes[2 * k] = byteAt(fileImage, base + 14 + 2 * k);
      d.ConfigBytes[2 * k + 1] = byteAt(fileImage, base + 15 + 2 * k) & 0x3F;
    }
  }
  return userIdFound;
}

}  // namespace

bool PreparePic16(PrepContext& c) {
  TData& d = c.data;
  THexList fileImage;
  fileImage.SetSize(0x3C200);
  const auto rc = loadUserFile(c, fileImage);
  if (!rc) return false;
  // A file without lines is refused as well: it would silently make an empty program.
  if (*rc != 0) {
    c.fail("Error in Hex file - bad format for PIC16 Devices\rFile Load Failed",
           "File Format Warning");
    return false;
  }

  const bool baseline = d.DeviceName.find("16F5") != std::string::npos;
  if (!extractPic16Code(c, fileImage, baseline)) return false;
  if (!extractPic16Eeprom(c, fileImage)) return false;
  c.setUserIdOption(readPic16ConfigAndIds(d, fileImage, baseline));
  return true;
}

bool PreparePic18J(PrepContext& c) {
  TData& d = c.data;
  constexpr const char* kBadFile =
      "Error in Hex file or file for different device or file not found";
  constexpr const char* kBadFileTitle = "Bad File Error";

  THexList image;
  image.SetSize(0x20000);
  const auto rc = loadUserFile(c, image);
  if (!rc) return false;
  if (*rc != 0) {
    c.fail("Bad File Data\r" + d.HexFileName + "\rQuitting", "File Warning");
    return false;
  }

  bool ok = true;
  try {
    if (image.LastUsedAddress() > d.FlashSize) {
      // A No still writes the file below; the job just stays unprepared.
      if (c.dialogs.warning("Code Size is larger than device size - Continue?", ui::Buttons::YesNo,
                            "File Size Warning") != ui::Answer::Yes) {
        ok = false;
      }
    }
    // The configuration words sit in the last bytes of code memory.
    const auto maskPairs = static_cast<std::int64_t>(d.ConfigMask.size() / 2);
    const auto top = static_cast<std::int64_t>(d.FlashSize);
    auto at = [&](std::int64_t a) -> std::uint32_t {
      if (a < 0 || a >= image.Size()) throw PrepareError(kBadFile);
      return static_cast<std::uint32_t>(a);
    };
    {
      const auto a = at(top - maskPairs + 1);
      image.SetValue(a, image.GetValue(a) & 0xF7);
    }
    if (d.ConfigMask.empty() || !c.options.MaskUnusedFuses) {
      d.ConfigMask = d.ProgType == "J94" ? "FFF7FFFFFFFFFFFFFFFFFFFFFFFFFFFF" : "FFF7FFFFFFFFFFFF";
    }
    const auto n = static_cast<std::int64_t>(d.ConfigMask.size() / 2);
    if (n > static_cast<std::int64_t>(kConfigByteCount)) throw PrepareError(kBadFile);
    d.FuseCount = static_cast<int>(n);
    for (std::int64_t j = 0; j < n; ++j) {
      const auto a = at(top - n + j);
      const std::uint8_t v = image.GetValue(a) & hexPairAt(d.ConfigMask, j);
      image.SetValue(a, v);
      d.ConfigBytes[j] = v;
    }
    {
      const auto a = at(top - n);
      image.SetValue(a, image.GetValue(a) | 0x80);
    }
    if (!c.saveImage(kFlashFileName, image)) throw PrepareError(kBadFile);
  } catch (const std::exception&) {
    c.fail(kBadFile, kBadFileTitle);
    return false;
  }
  return ok;
}

bool PreparePsd(PrepContext& c) {
  TData& d = c.data;
  constexpr std::uint32_t kSize = 0x55000;
  constexpr std::uint32_t kPlainEnd = 0x48000;
  constexpr int kColumnBytes = 150;
  constexpr int kColumns = 93;
  constexpr int kTableBytes = kColumnBytes * kColumns;  // 13950
  constexpr int kTailBytes = 258;

  try {
    THexList source;
    source.SetSize(kSize);
    if (c.load(d.HexFileName, source) != 0) {
      c.fail("File not found\r" + d.HexFileName + "\rQuitting", "File Warning");
      return false;
    }
    THexList target;
    target.SetSize(kSize);
    for (std::uint32_t a = 0; a < kPlainEnd; ++a) target.SetValue(a, source.GetValue(a));
    // The table at 0x50000 is stored column-major in the device: 93 columns of 150 bytes.
    for (int k = 0; k < kTableBytes; ++k) {
      target.SetValue(kPlainEnd + (k % kColumnBytes) * kColumns + k / kColumnBytes,
                      source.GetValue(0x50000 + k));
    }
    for (int k = 0; k < kTailBytes; ++k) {
      target.SetValue(kPlainEnd + kTableBytes + k, source.GetValue(0x54000 + k));
    }
    if (!c.saveImage(kFlashFileName, target)) throw PrepareError("save");
  } catch (const std::exception&) {
    c.fail("Error in Hex file or file for different device or file not found", "Bad File Error");
    return false;
  }
  return true;
}

}  // namespace slotex::devices::detail
