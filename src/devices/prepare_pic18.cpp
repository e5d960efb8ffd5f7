// PIC18F and PIC18 K: the split works on the text lines of the user's Intel HEX file, by
// its extended linear address records. Code stays as the user's own records; the
// configuration (0x300000), user ID (0x200000) and device ID (0x3F0000) records are taken
// out; data EEPROM records (0xF00000, or 0x310000 / 0x380000 on the newer K devices) go
// to their own file with 16-bit offsets.

#include <array>

#include "devices/hex_pairs.h"
#include "devices/prepare_internal.h"

namespace slotex::devices::detail {

namespace {

constexpr const char* kEepromMarkers[] = {":0200000400F00A", ":020000040031C9", ":020000040038C2"};
constexpr const char* kConfigMarker = ":020000040030CA";
constexpr const char* kUserIdMarker = ":020000040020DA";
constexpr const char* kDeviceIdMarker = ":02000004003FBB";
constexpr const char* kCodeMarker = ":020000040000FA";

constexpr std::size_t kConfigBufferSize = 30;

bool isEepromMarker(std::string_view line) {
  for (const char* m : kEepromMarkers) {
    if (contains(line, m)) return true;
  }
  return false;
}

bool endsConfigBlock(std::string_view line) {
  return contains(line, kUserIdMarker) || contains(line, kEndRecord) || isEepromMarker(line) ||
         contains(line, kCodeMarker) || contains(line, kDeviceIdMarker);
}

bool endsUserIdBlock(std::string_view line) {
  return contains(line, kConfigMarker) || contains(line, kEndRecord) || isEepromMarker(line) ||
         contains(line, kCodeMarker) || contains(line, kDeviceIdMarker);
}

bool isElaRecord(std::string_view line) {
  return line.size() >= 9 && line[0] == ':' && line.substr(7, 2) == "04";
}

// Takes one data record of a configuration or user ID block apart by position: length
// (characters 2-3), low address byte (6-7) as the index, data pairs from character 10 (a
// missing pair reads FF). Calls store(index, byte) for each; returns the length.
template <typename Store>
int takeRecord(const std::string& line, const std::string& badText, Store store) {
  auto pair = [&](std::size_t pos) -> std::uint8_t {
    if (pos + 2 > line.size()) return 0xFF;
    auto v = hexPairValue(std::string_view(line).substr(pos, 2));
    if (!v) throw PrepareError(badText);
    return *v;
  };
  if (line.size() < 9) throw PrepareError(badText);
  const int length = pair(1);
  const int index = pair(5);
  for (int i = 0; i < length; ++i) store(index + i, pair(9 + 2 * static_cast<std::size_t>(i)));
  return length;
}

// Writes the code file and, when the file has EEPROM records, the EEPROM file. EEPROM
// records run from an EEPROM marker to the next address record; everything else is code.
// Every address record is left out of the EEPROM file so that its records keep their 16-bit
// offsets from 0.
void savePic18Sections(PrepContext& c, const std::vector<std::string>& lines, bool codeOnly,
                       const std::string& badText) {
  TData& d = c.data;
  if (codeOnly) {
    c.saveLines(kFlashFileName, lines, badText);
    d.EepromFile.clear();
    return;
  }
  std::vector<std::string> flash;
  std::vector<std::string> eeprom;
  bool inEeprom = false;
  for (const auto& line : lines) {
    if (isEepromMarker(line)) {
      inEeprom = true;
    } else if (contains(line, kEndRecord)) {
      // closed below
    } else if (isElaRecord(line)) {
      inEeprom = false;
      flash.push_back(line);
    } else {
      (inEeprom ? eeprom : flash).push_back(line);
    }
  }
  flash.push_back(kEndRecord);
  eeprom.push_back(kEndRecord);
  c.saveLines(kFlashFileName, flash, badText);
  if (c.options.PreserveDataMemory) {
    hexfile::THexList blank;
    blank.SetSize(static_cast<std::uint32_t>(std::max(d.EepromSize, 0)));
    if (!c.saveImage(kEepromFileName, blank)) throw PrepareError(badText);
  } else {
    c.saveLines(kEepromFileName, eeprom, badText);
  }
  d.EepromFile = kEepromFileName;
}

}  // namespace

bool SplitPic18(PrepContext& c) {
  TData& d = c.data;
  const std::string badText = "Error opening file or bad data \r" + d.HexFileName;

  std::vector<std::string> lines;
  try {
    lines = c.userLines();
  } catch (const std::exception&) {
    throw PrepareError(badText);
  }

  bool configFound = false;
  bool userIdFound = false;
  bool codeOnly = true;
  d.UserIdCount = 0;
  d.UserIdBytes.fill(0xFF);
  std::array<std::uint8_t, kConfigBufferSize> buffer{};

  std::size_t p = 0;
  while (p < lines.size()) {
    const std::string& line = lines[p];
    if (isEepromMarker(line)) codeOnly = false;
    if (contains(line, kConfigMarker)) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(p));
      // K40-type devices read unprogrammed configuration bytes as 0.
      buffer.fill(d.ProgType == "K40" ? 0x00 : 0xFF);
      while (p < lines.size() && !endsConfigBlock(lines[p])) {
        takeRecord(lines[p], badText, [&](int index, std::uint8_t v) {
          if (index < static_cast<int>(buffer.size())) buffer[index] = v;
        });
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(p));
      }
      configFound = true;
      continue;
    }
    if (contains(line, kDeviceIdMarker)) {
      const auto end = std::min(lines.size(), p + 2);
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(p),
                  lines.begin() + static_cast<std::ptrdiff_t>(end));
      continue;
    }
    if (contains(line, kUserIdMarker)) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(p));
      while (p < lines.size() && !endsUserIdBlock(lines[p])) {
        d.UserIdCount += takeRecord(lines[p], badText, [&](int index, std::uint8_t v) {
          if (index < static_cast<int>(d.UserIdBytes.size())) d.UserIdBytes[index] = v;
          if (v != 0xFF) userIdFound = true;
        });
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(p));
      }
      continue;
    }
    ++p;
  }

  savePic18Sections(c, lines, codeOnly, badText);

  if (configFound) {
    const int n = std::min(d.FuseCount, static_cast<int>(kConfigBufferSize));
    for (int i = 0; i < n; ++i) d.ConfigBytes[i] = buffer[i];
  }
  d.NoConfigInFile = !configFound;
  c.setUserIdOption(userIdFound);
  return configFound;
}

}  // namespace slotex::devices::detail
