#include "devices/device_database.h"

#include <algorithm>

#include "devices/hex_pairs.h"
#include "ui/dialogs.h"
#include "util/text.h"

namespace slotex::devices {

std::optional<DeviceDatabase> DeviceDatabase::open(const std::filesystem::path& file) {
  auto ini = settings::IniFile::open(file);
  if (!ini) return std::nullopt;
  return DeviceDatabase(std::move(*ini));
}

std::vector<std::string> DeviceDatabase::ListDevices() const {
  return ini_.sections();
}

std::optional<std::string> DeviceDatabase::FindDeviceByID(std::string_view deviceId) const {
  for (const auto& name : ini_.sections()) {
    if (ini_.readString(name, "DeviceID", "FFFF") == deviceId) return name;
  }
  return std::nullopt;
}

void DeviceDatabase::readCommonKeys(TData& data, std::string_view eraseDefault) const {
  const std::string& s = data.DeviceName;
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
  data.FuseCount = ini_.readInteger(s, "FuseCount", 14);
  data.Is3VOnly = ini_.readBool(s, "is3Vonly", false);
  data.RowSize = ini_.readInteger(s, "RowSize", 1);
  data.ProgTime16F = ini_.readInteger(s, "ProgTime16F", 255);
  data.Id14Bit = ini_.readBool(s, "14bitID", false);
}

void DeviceDatabase::LoadDeviceRecord(TData& data) const {
  readCommonKeys(data, "8080");
  data.ProgTime = ini_.readInteger(data.DeviceName, "ProgTime", 10);
  data.EraseTime = ini_.readInteger(data.DeviceName, "EraseTime", 50);
  NormaliseProgType(data);
}

void DeviceDatabase::ReadSelectedDevice(TData& data, std::string_view listItem) const {
  data.DeviceName = listItem.empty() ? std::string(kFallbackDevice) : std::string(listItem);
  readCommonKeys(data, "8000");
  data.OtpPresent = false;
}

bool SelectDevice(TData& data, const std::filesystem::path& devicesIni, std::string_view listItem,
                  ui::Dialogs& dialogs) {
  auto db = DeviceDatabase::open(devicesIni);
  if (!db) {
    dialogs.error(kCannotOpenDevices);
    return false;
  }
  db->ReadSelectedDevice(data, listItem);
  return true;
}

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
  const bool orIn = data.ProgType == "K40" || data.Family == kFamilyPic16;
  const int n = std::clamp(count, 0, static_cast<int>(kConfigByteCount));
  for (int i = 0; i < n; ++i) {
    const std::uint8_t v = hexPairAt(text, static_cast<std::size_t>(i));
    if (orIn) {
      data.ConfigBytes[i] |= v;
    } else {
      data.ConfigBytes[i] &= v;
    }
  }
}

namespace {

bool contains(std::string_view name, std::string_view part) {
  return name.find(part) != std::string_view::npos;
}

}  // namespace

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
  for (int f = kFamilyPic18F; f <= kFamilyPsd; ++f) {
    if (n == util::upperCase(FamilyName(f))) return f;
  }
  if (n == "PIC12F" || n == "PIC16F" || n == "PIC16" || n == "PIC12" || n == "PIC12F/16F")
    return kFamilyPic16;
  if (n == "PIC24F" || n == "PIC24FJ") return kFamilyPic24;
  if (n == "DSPIC") return kFamilyDsPic30;
  if (n.size() == 1 && n[0] >= '0' && n[0] <= '6') return n[0] - '0';
  return std::nullopt;
}

}  // namespace slotex::devices
