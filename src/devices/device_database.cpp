/*
 * Reads and checks the device database, an INI file with one section per device, and fills a TData
 * job record from one section. open wraps an IniFile without checking it. openChecked runs
 * ValidateDeviceDatabase over every section, using tables of decimal and hexadecimal keys, and
 * throws when any problem is found. SelectDevice turns that exception into an error dialog.
 * LoadDeviceRecord and ReadSelectedDevice both go through readCommonKeys; they differ in the erase
 * command default, the timing keys and type normalisation. The family helpers map device names and
 * family codes for the family selector.
 */
#include "devices/device_database.h"

#include <algorithm>

#include "devices/hex_pairs.h"
#include "hexfile/hex_digits.h"
#include "ui/dialogs.h"
#include "util/text.h"

namespace slotex::devices {

std::optional<DeviceDatabase> DeviceDatabase::open(const std::filesystem::path& file) {
  auto ini = settings::IniFile::open(file);
  if (!ini) return std::nullopt;
  return DeviceDatabase(std::move(*ini));
}

namespace {

// The whole text is a decimal number (blanks around it allowed) from `low` to `high`.
bool wholeNumberIn(std::string_view text, long long low, long long high) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Blanks are trimmed before this check, so an all-blank value is refused. At most 12 digits
  // keeps value * 10 well inside long long.
  if (text.empty() || text.size() > 12) return false;
  long long value = 0;
  for (char c : text) {
    // Signs are not accepted, so "-1" is refused even where the range would allow it.
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high;
}

bool hexDigitsOnly(std::string_view text) {
  // hexDigit gives a negative value for a non-hexadecimal character. An empty text passes here, so
  // the caller checks the length rules.
  return std::all_of(text.begin(), text.end(), [](char c) { return hexfile::hexDigit(c) >= 0; });
}

// One decimal key and its inclusive range. A missing required key is reported; a missing optional
// key is skipped.
struct NumberKey {
  const char* key;
  long long low, high;
  bool required;
};

// Real devices stay well inside these: flash up to about 300 KB, EEPROM up to 4 KB, 14
// configuration bytes, times up to 255 ms. The margins leave room for larger parts.
constexpr NumberKey kNumberKeys[] = {
    {"FlashSize", 1, 4194304, true},
    {"EEPROMSIZE", 0, 65536, false},
    {"FuseCount", 0, static_cast<long long>(kConfigByteCount), false},
    {"BlockSize", 1, 65535, false},
    {"BufferSize", 1, 255, false},
    {"EraseBlocks", 0, 255, false},
    {"ProgTime", 0, 10000, false},
    {"EraseTime", 0, 10000, false},
    {"ProgTime16F", 0, 255, false},
    {"Column", 0, 255, false},
    {"RowSize", 1, 4096, false},
    {"14bitID", 0, 1, false},
    {"noLVP", 0, 1, false},
    {"DAset", 0, 1, false},
    {"is3Vonly", 0, 1, false},
};

// For pair keys an empty value passes (zero digits is even). Other hex keys need 1 to maxDigits
// digits.
struct HexKey {
  const char* key;
  std::size_t maxDigits;
  bool pairs;  // an even number of digits
};

constexpr HexKey kHexKeys[] = {
    {"DeviceID", 8, false},
    {"EraseCMD", 8, false},
    {"Fuses", 2 * kConfigByteCount, true},
    {"Lockbits", 2 * kConfigByteCount, true},
    {"FDefs", 2 * kConfigByteCount, true},
    {"LDefault", 2 * kConfigByteCount, true},
};

}  // namespace

// Each section is checked in file order: decimal keys, then hex keys, then Type. For example,
// FlashSize=0 in [X] gives "[X] FlashSize=0: not a whole number from 1 to 4194304".
std::vector<std::string> ValidateDeviceDatabase(const settings::IniFile& ini) {
  std::vector<std::string> problems;
  const auto sections = ini.sections();
  if (sections.empty()) problems.push_back("no device section in the file");
  for (const auto& section : sections) {
    const std::string where = "[" + section + "] ";
    for (const auto& k : kNumberKeys) {
      if (!ini.hasKey(section, k.key)) {
        if (k.required) problems.push_back(where + k.key + " is missing");
        continue;
      }
      // hasKey has already held, so an empty value here was written empty, and wholeNumberIn
      // refuses it.
      const std::string v = ini.readString(section, k.key, "");
      if (!wholeNumberIn(v, k.low, k.high))
        problems.push_back(where + k.key + "=" + v + ": not a whole number from " +
                           std::to_string(k.low) + " to " + std::to_string(k.high));
    }
    for (const auto& k : kHexKeys) {
      if (!ini.hasKey(section, k.key)) continue;
      const std::string v = ini.readString(section, k.key, "");
      // For example, Fuses=ABC has an odd length and gives "not pairs of hexadecimal digits (at
      // most ... pairs)". DeviceID= gives "not 1 to 8 hexadecimal digits".
      if (!hexDigitsOnly(v) || v.size() > k.maxDigits || (k.pairs && v.size() % 2 != 0) ||
          (!k.pairs && v.empty()))
        problems.push_back(
            where + k.key + "=" + v + ": not " +
            (k.pairs ? "pairs of" : "1 to " + std::to_string(k.maxDigits)) + " hexadecimal digits" +
            (k.pairs ? " (at most " + std::to_string(k.maxDigits / 2) + " pairs)" : std::string()));
    }
    if (ini.hasKey(section, "Type")) {
      const std::string v = ini.readString(section, "Type", "");
      // Only the form is checked: 1 to 8 ASCII letters or digits. Whether the code names a known
      // algorithm is not checked.
      const bool word = !v.empty() && v.size() <= 8 && std::all_of(v.begin(), v.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      });
      if (!word) problems.push_back(where + "Type=" + v + ": not a programming type");
    }
  }
  return problems;
}

std::optional<DeviceDatabase> DeviceDatabase::openChecked(const std::filesystem::path& file) {
  auto db = open(file);
  if (!db) return std::nullopt;
  // Validation runs on the file once it is open. An unreadable file stays nullopt, while an
  // unusable one throws.
  const auto problems = ValidateDeviceDatabase(db->ini());
  if (!problems.empty()) {
    // Three problems give "...: <first> (and 2 more problems)". Two give "(and 1 more problem)".
    std::string text = "Device database " + file.string() + " is not usable: " + problems[0];
    if (problems.size() > 1)
      text += " (and " + std::to_string(problems.size() - 1) + " more problem" +
              (problems.size() > 2 ? "s" : "") + ")";
    throw DeviceDatabaseError(text);
  }
  return db;
}

std::vector<std::string> DeviceDatabase::ListDevices() const {
  return ini_.sections();
}

std::optional<std::string> DeviceDatabase::FindDeviceByID(std::string_view deviceId) const {
  for (const auto& name : ini_.sections()) {
    // A section without DeviceID compares as "FFFF", so the query "FFFF" matches the first such
    // section. The comparison is exact and case-sensitive.
    if (ini_.readString(name, "DeviceID", "FFFF") == deviceId) return name;
  }
  return std::nullopt;
}

void DeviceDatabase::readCommonKeys(TData& data, std::string_view eraseDefault) const {
  const std::string& s = data.DeviceName;
  // The fuse and lock-bit masks are joined into one pair string, fuses first. The defaults are
  // joined the same way, with FDefs defaulting to five 0xFF pairs.
  data.ConfigMask = ini_.readString(s, "Fuses", "") + ini_.readString(s, "Lockbits", "");
  data.ConfigDefaults =
      ini_.readString(s, "FDefs", "FFFFFFFFFF") + ini_.readString(s, "LDefault", "");
  data.DeviceIDText = ini_.readString(s, "DeviceID", "FFFF");
  data.EepromSize = ini_.readInteger(s, "EEPROMSIZE", 0);
  data.FlashSize = ini_.readInteger(s, "FlashSize", 0);
  // The record keeps these in 16 and 8 bits; larger values wrap as they would there.
  data.BlockSize = static_cast<std::uint16_t>(ini_.readInteger(s, "BlockSize", 8192));
  data.BufferSize = static_cast<std::uint8_t>(ini_.readInteger(s, "BufferSize", 8));
  data.EraseCommand = ini_.readString(s, "EraseCMD", eraseDefault);
  data.ProgType = ini_.readString(s, "Type", "A");
  data.EraseBlocks = static_cast<std::uint8_t>(ini_.readInteger(s, "EraseBlocks", 4));
  data.Column = ini_.readInteger(s, "Column", 0);
  data.NoLvp = ini_.readBool(s, "noLVP", false);
  data.DASet = ini_.readBool(s, "DAset", false);
  // When FuseCount is absent it is 14.
  data.FuseCount = ini_.readInteger(s, "FuseCount", 14);
  data.Is3VOnly = ini_.readBool(s, "is3Vonly", false);
  data.RowSize = ini_.readInteger(s, "RowSize", 1);
  data.ProgTime16F = ini_.readInteger(s, "ProgTime16F", 255);
  data.Id14Bit = ini_.readBool(s, "14bitID", false);
}

void DeviceDatabase::LoadDeviceRecord(TData& data) const {
  // The erase default here is "8080", against "8000" when a device is selected. Only this path
  // reads the two times and normalises Type.
  readCommonKeys(data, "8080");
  data.ProgTime = ini_.readInteger(data.DeviceName, "ProgTime", 10);
  data.EraseTime = ini_.readInteger(data.DeviceName, "EraseTime", 50);
  NormaliseProgType(data);
}

void DeviceDatabase::ReadSelectedDevice(TData& data, std::string_view listItem) const {
  // DeviceName must be set first, because readCommonKeys reads the section it names.
  data.DeviceName = listItem.empty() ? std::string(kFallbackDevice) : std::string(listItem);
  readCommonKeys(data, "8000");
  // The 16-bit preparation steps set OtpPresent again when a file has an OTP section.
  data.OtpPresent = false;
}

bool SelectDevice(TData& data, const std::filesystem::path& devicesIni, std::string_view listItem,
                  ui::Dialogs& dialogs) {
  std::optional<DeviceDatabase> db;
  try {
    // openChecked either throws (unusable) or returns nullopt (unopenable). Both paths show an
    // error, return false and leave data untouched.
    db = DeviceDatabase::openChecked(devicesIni);
  } catch (const DeviceDatabaseError& e) {
    dialogs.error(e.what());
    return false;
  }
  if (!db) {
    dialogs.error(kCannotOpenDevices);
    return false;
  }
  db->ReadSelectedDevice(data, listItem);
  return true;
}

// Each test reads ProgType as already rewritten by the earlier tests, and the Q tests use the
// saved raw value. For example, "Q71" sets QType, Q43Type and Q71Type and becomes "K40". "E" sets
// only EType and becomes "D", because the D1 test ran before it.
void NormaliseProgType(TData& data) {
  const std::string raw = data.ProgType;
  data.QType = raw == "Q10" || raw == "Q43" || raw == "Q71";
  data.Q43Type = data.QType && (raw == "Q43" || raw == "Q71");
  data.Q71Type = data.QType && raw == "Q71";
  if (data.QType) data.ProgType = "K40";

  data.BType = data.ProgType == "B1";
  if (data.BType) data.ProgType = "B";

  data.DType = data.ProgType == "D1";
  data.D1Type = data.DType;
  if (data.DType) data.ProgType = "D";

  data.EType = data.ProgType == "E";
  if (data.EType) data.ProgType = "D";
}

void ApplyConfigText(TData& data, std::string_view text, int count) {
  // Missing pairs read as 0xFF. In AND mode they leave a byte unchanged; in OR mode they set it to
  // 0xFF.
  const bool orIn = data.ProgType == "K40" || data.Family == kFamilyPic16;
  // The clamp keeps a negative or oversized count from indexing past ConfigBytes.
  const int n = std::clamp(count, 0, static_cast<int>(kConfigByteCount));
  for (int i = 0; i < n; ++i) {
    // Pair i is text characters 2i and 2i+1.
    const std::uint8_t v = hexPairAt(text, static_cast<std::size_t>(i));
    if (orIn) {
      data.ConfigBytes[i] |= v;
    } else {
      data.ConfigBytes[i] &= v;
    }
  }
}

namespace {

using util::contains;

}  // namespace

// The tests are exact-case substrings. "PIC18F45K20" lands in PIC18K, and a PIC18 name holding
// both J and K appears in both the J and K lists.
bool IsFamilyDevice(std::string_view n, int family) {
  switch (family) {
    case kFamilyPic18F:
      return contains(n, "PIC18") && !contains(n, "J") && !contains(n, "K");
    case kFamilyPic16:
      return contains(n, "PIC16") || contains(n, "PIC12");
    case kFamilyPic18J:
      return contains(n, "PIC18") && contains(n, "J");
    case kFamilyPic18K:
      return contains(n, "PIC18") && contains(n, "K");
    case kFamilyPic24:
      return contains(n, "PIC24");
    case kFamilyDsPic30:
      return contains(n, "dsPIC30");
    case kFamilyPsd:
      return contains(n, "PSD");
    default:
      return false;
  }
}

// Matching names keep their input order.
std::vector<std::string> FamilyDevices(const std::vector<std::string>& names, int family) {
  std::vector<std::string> out;
  std::copy_if(names.begin(), names.end(), std::back_inserter(out),
               [family](const std::string& n) { return IsFamilyDevice(n, family); });
  return out;
}

std::string FamilyName(int family) {
  switch (family) {
    case kFamilyPic18F:
      return "PIC18F";
    case kFamilyPic16:
      return "PIC12F-16F";
    case kFamilyPic18J:
      return "PIC18J";
    case kFamilyPic18K:
      return "PIC18K";
    case kFamilyPic24:
      return "PIC24";
    case kFamilyDsPic30:
      return "dsPIC30";
    case kFamilyPsd:
      return "PSD";
    default:
      return {};
  }
}

std::optional<int> FamilyFromName(std::string_view name) {
  const std::string n = util::upperCase(name);
  // Family names compare case-insensitively across the codes from kFamilyPic18F to kFamilyPsd, so
  // "pic18f" gives kFamilyPic18F.
  for (int f = kFamilyPic18F; f <= kFamilyPsd; ++f) {
    if (n == util::upperCase(FamilyName(f))) return f;
  }
  if (n == "PIC12F" || n == "PIC16F" || n == "PIC16" || n == "PIC12" || n == "PIC12F/16F")
    return kFamilyPic16;
  if (n == "PIC24F" || n == "PIC24FJ") return kFamilyPic24;
  if (n == "DSPIC") return kFamilyDsPic30;
  // A single digit from 0 to 6 is taken as the family code itself: "3" gives 3.
  if (n.size() == 1 && n[0] >= '0' && n[0] <= '6') return n[0] - '0';
  return std::nullopt;
}

}  // namespace slotex::devices
