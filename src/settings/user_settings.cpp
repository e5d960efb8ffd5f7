/*
 * Maps UserSettings and JobProfile to and from INI files through IniFile. The readers treat a
 * missing or unreadable file as absent, take each field from its key with a default and clamp
 * numbers into range, so an out-of-range hand edit is pulled back. WriteUserSettings edits the
 * existing file, keeping keys it does not write, while WriteJobProfile writes a file holding only
 * the profile section; both replace the file in one step.
 */
#include "settings/user_settings.h"

#include <algorithm>

#include "settings/ini_file.h"

namespace slotex::settings {

namespace {

// IniFile compares names without regard to case, so ProgSettings and Progsettings reach one
// section.
constexpr const char* kSection = "ProgSettings";
// progUserId has always been written under this spelling of the same section.
constexpr const char* kUserIdSection = "Progsettings";
// Used only by the job profile reader and writer.
constexpr const char* kProfileSection = "Progprofile";

// Key by family position.
constexpr std::array<const char*, kFamilyPositions> kDeviceKeys = {
    "18FDevice", "16FDevice", "JDevice", "KDevice", "24Device", "ds30Device", "PSDDevice"};
// The order the device keys are written in: by family name, as the file always had them.
constexpr std::array<int, kFamilyPositions> kDeviceKeyWriteOrder = {1, 0, 2, 3, 6, 4, 5};

// A file that exists but is not readable is handled as if it were absent.
std::optional<IniFile> openIni(const std::filesystem::path& file) {
  // Any exception while opening yields nullopt, so callers see the same result as for a missing
  // file.
  try {
    return IniFile::open(file);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// Gives nullopt only when the file cannot be opened; otherwise every field read here is filled,
// with a missing or non-numeric key giving its default.
std::optional<UserSettings> ReadUserSettings(const std::filesystem::path& file) {
  std::optional<IniFile> ini = openIni(file);
  if (!ini) return std::nullopt;
  UserSettings s;
  auto integer = [&](const char* key, int fallback) {
    return ini->readInteger(kSection, key, fallback);
  };
  auto boolean = [&](const char* key, bool fallback) {
    return ini->readBool(kSection, key, fallback);
  };
  // Positions below 0 become 0; a missing key also gives 0.
  for (int f = 0; f < kFamilyPositions; ++f)
    s.DevicePosition[f] = std::max(0, integer(kDeviceKeys[f], 0));
  // PICFamily may read as -1 but not lower: "-5" gives -1.
  s.PICFamily = std::max(-1, integer("PICFamily", 0));
  s.FlashFile = ini->readString(kSection, "FlashFile", "");
  s.LimitPrograms = boolean("LimitPrograms", false);
  s.MatchDeviceID = boolean("MatchDeviceID", true);
  s.VerifyConfig = boolean("VerifyConfig", false);
  // ProgCount "0" gives 1, "70000" gives 65535, and a missing key or "abc" gives 5.
  s.ProgCount = std::clamp(integer("ProgCount", 5), 1, 65535);
  s.SPE = std::clamp(integer("SPE", 1), 0, 7);
  s.DEL = std::clamp(integer("DEL", 40), 1, 255);
  s.DEL2 = std::clamp(integer("DEL2", 20), 1, 255);
  s.REPEAT = std::clamp(integer("REPEAT", 5), 0, 255);
  s.DataSave = boolean("DataSave", false);
  s.BootSave = boolean("BootSave", false);
  // Read directly because the lambdas are bound to kSection.
  s.progUserId = ini->readBool(kUserIdSection, "progUserId", false);
  // Read as VddVoltage and written as VDDVoltage; keys compare without regard to case, so both
  // name one key.
  s.VDDVoltage = boolean("VddVoltage", false);
  s.KonOld = boolean("KonOld", false);
  s.ResetPulse = boolean("ResetPulse", false);
  s.LockProgrammer = boolean("LockProgrammer", false);
  s.EraseDeviceSize = boolean("EraseDeviceSize", false);
  s.EraseWholeSlot = boolean("EraseWholeSlot", false);
  s.VDD1st = boolean("VDD1st", true);
  s.PP_Led_on = boolean("PP_Led_on", false);
  s.e2_skipFF = boolean("e2_skipFF", false);
  s.ProgMode = std::clamp(integer("ProgMode", 0), 0, 1);
  return s;
}

// True only when the file opens and KonOld holds a non-zero integer; a missing file or key gives
// false.
bool ReadKonOld(const std::filesystem::path& file) {
  std::optional<IniFile> ini = openIni(file);
  return ini && ini->readBool(kSection, "KonOld", false);
}

void WriteUserSettings(const std::filesystem::path& file, const UserSettings& s) {
  // Keys this version does not know survive; a file that cannot be read is started anew.
  IniFile ini;
  // Starting from the old file keeps its other keys and comments, and writeString keeps each
  // existing key's spelling.
  if (std::optional<IniFile> old = openIni(file)) ini = std::move(*old);
  ini.writeInteger(kSection, "PICFamily", s.PICFamily);
  ini.writeInteger(kSection, "Device", s.Device);
  // Writes 16FDevice, 18FDevice, JDevice, KDevice, PSDDevice, 24Device, ds30Device, in that order.
  for (int f : kDeviceKeyWriteOrder)
    ini.writeInteger(kSection, kDeviceKeys[f], s.DevicePosition[f]);
  ini.writeString(kSection, "FlashFile", s.FlashFile);
  ini.writeBool(kSection, "LimitPrograms", s.LimitPrograms);
  ini.writeBool(kSection, "LockProgrammer", s.LockProgrammer);
  ini.writeInteger(kSection, "ProgCount", s.ProgCount);
  ini.writeBool(kSection, "MatchDeviceID", s.MatchDeviceID);
  ini.writeBool(kSection, "VerifyConfig", s.VerifyConfig);
  ini.writeInteger(kSection, "SPE", s.SPE);
  ini.writeInteger(kSection, "DEL", s.DEL);
  ini.writeInteger(kSection, "DEL2", s.DEL2);
  ini.writeInteger(kSection, "REPEAT", s.REPEAT);
  ini.writeBool(kUserIdSection, "progUserId", s.progUserId);
  ini.writeBool(kSection, "DataSave", s.DataSave);
  ini.writeBool(kSection, "BootSave", s.BootSave);
  ini.writeBool(kSection, "VDDVoltage", s.VDDVoltage);
  ini.writeInteger(kSection, "ProgMode", s.ProgMode);
  ini.writeBool(kSection, "KonOld", s.KonOld);
  ini.writeBool(kSection, "ResetPulse", s.ResetPulse);
  ini.writeBool(kSection, "EraseDeviceSize", false);
  ini.writeBool(kSection, "EraseWholeSlot", false);
  ini.writeBool(kSection, "VDD1st", s.VDD1st);
  ini.writeBool(kSection, "PP_Led_on", s.PP_Led_on);
  ini.writeBool(kSection, "e2_skipFF", s.e2_skipFF);
  // Binds the path and replaces the file in one step; an IniError on failure leaves the old file
  // as it was.
  ini.save(file);
}

// A file that cannot be opened gives JobProfile as default-constructed.
JobProfile ReadJobProfile(const std::filesystem::path& file) {
  JobProfile p;
  std::optional<IniFile> ini = openIni(file);
  if (!ini) return p;
  auto integer = [&](const char* key, int fallback) {
    return ini->readInteger(kProfileSection, key, fallback);
  };
  // Every boolean of a profile defaults to false when its key is absent.
  auto boolean = [&](const char* key) { return ini->readBool(kProfileSection, key, false); };
  p.Device = std::max(0, integer("Device", 0));
  p.PICFamily = integer("PICFamily", 0);
  p.FlashFile = ini->readString(kProfileSection, "FlashFile", "");
  p.LimitPrograms = boolean("LimitPrograms");
  p.LockProgrammer = boolean("LockProgrammer");
  p.MatchDeviceID = boolean("MatchDeviceID");
  p.VerifyConfig = boolean("VerifyConfig");
  // Read as ProgUserId and written as progUserId: the same key, since keys compare without regard
  // to case.
  p.progUserId = boolean("ProgUserId");
  // A profile's ProgCount defaults to 10, the user settings' to 5.
  p.ProgCount = std::clamp(integer("ProgCount", 10), 1, 65535);
  p.SPE = std::clamp(integer("SPE", 1), 0, 7);
  p.DEL = std::clamp(integer("DEL", 40), 1, 255);
  p.DEL2 = std::clamp(integer("DEL2", 15), 1, 255);
  p.REPEAT = std::clamp(integer("REPEAT", 5), 0, 255);
  p.BootSave = boolean("BootSave");
  p.KonOld = boolean("KonOld");
  p.Description = ini->readString(kProfileSection, "Description", "");
  p.DataSave = boolean("DataSave");
  // ProgramOps is held to 0..2, so "5" gives 2.
  p.ProgramOps = std::clamp(integer("ProgramOps", 0), 0, 2);
  p.ProgramMode = std::clamp(integer("ProgramMode", 1), 0, 1);
  p.VDDVoltage = boolean("VDDVoltage");
  p.UnusedFuses = boolean("UnusedFuses");
  return p;
}

void WriteJobProfile(const std::filesystem::path& file, const JobProfile& p) {
  // A fresh IniFile: the saved file holds only the keys below, and anything else an old profile
  // file had is dropped.
  IniFile ini;
  ini.writeInteger(kProfileSection, "PICFamily", p.PICFamily);
  ini.writeInteger(kProfileSection, "Device", p.Device);
  ini.writeString(kProfileSection, "FlashFile", p.FlashFile);
  ini.writeBool(kProfileSection, "LimitPrograms", p.LimitPrograms);
  ini.writeBool(kProfileSection, "LockProgrammer", p.LockProgrammer);
  ini.writeBool(kProfileSection, "MatchDeviceID", p.MatchDeviceID);
  ini.writeBool(kProfileSection, "VerifyConfig", p.VerifyConfig);
  ini.writeBool(kProfileSection, "progUserId", p.progUserId);
  ini.writeInteger(kProfileSection, "ProgCount", p.ProgCount);
  ini.writeInteger(kProfileSection, "SPE", p.SPE);
  ini.writeInteger(kProfileSection, "DEL", p.DEL);
  ini.writeInteger(kProfileSection, "DEL2", p.DEL2);
  ini.writeInteger(kProfileSection, "REPEAT", p.REPEAT);
  ini.writeBool(kProfileSection, "DataSave", p.DataSave);
  ini.writeBool(kProfileSection, "BootSave", p.BootSave);
  ini.writeString(kProfileSection, "Description", p.Description);
  ini.writeBool(kProfileSection, "VDDVoltage", p.VDDVoltage);
  ini.writeBool(kProfileSection, "UnusedFuses", p.UnusedFuses);
  ini.writeInteger(kProfileSection, "ProgramOps", p.ProgramOps);
  ini.writeInteger(kProfileSection, "ProgramMode", p.ProgramMode);
  ini.save(file);
}

}  // namespace slotex::settings
