#pragma once
// The device database (DEVICES.INI): one section per device, keyed by the name the user
// sees. Read only. Builds the device list, loads a device's parameters into the job record
// and finds a device by the ID a target reports.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "devices/tdata.h"
#include "settings/ini_file.h"

namespace slotex::ui {
class Dialogs;
}

namespace slotex::devices {

// Shown when DEVICES.INI cannot be opened as a device is selected; the window then closes.
inline constexpr const char* kCannotOpenDevices = "Can not open Devices Inifile";
// The device taken when the device list is empty.
inline constexpr const char* kFallbackDevice = "PIC18F1220";

// A device database that cannot be used; the message names the file, section and key.
class DeviceDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every problem of the records of a device database, one text each ("[PIC18F1220]
// FlashSize=abc: not a whole number from 1 to 4194304"), in file order; empty when every
// record is usable. A database without any device is a problem. Values are checked against
// the ranges real devices have, with a margin, so that a wrong value is refused here rather
// than making a preparation allocate gigabytes or read a default in silence.
std::vector<std::string> ValidateDeviceDatabase(const settings::IniFile& ini);

class DeviceDatabase {
 public:
  explicit DeviceDatabase(settings::IniFile ini) : ini_(std::move(ini)) {}
  // nullopt when the file cannot be opened. The records are not checked.
  static std::optional<DeviceDatabase> open(const std::filesystem::path& file);
  // The database in `file`, checked with ValidateDeviceDatabase. nullopt when the file cannot
  // be opened; throws DeviceDatabaseError with the file's name and its first problem (and how
  // many more there are) when a record is unusable.
  static std::optional<DeviceDatabase> openChecked(const std::filesystem::path& file);

  // Every section name, in file order.
  std::vector<std::string> ListDevices() const;

  // The first section, in file order, whose DeviceID (default "FFFF") equals `deviceId`
  // exactly.
  std::optional<std::string> FindDeviceByID(std::string_view deviceId) const;

  // Every key of section `data.DeviceName` into `data`, with "8080" as the erase command
  // default, and the programming type normalised. A name without a section gives every
  // default.
  void LoadDeviceRecord(TData& data) const;

  // What selecting a device reads: `data.DeviceName` := `listItem` (kFallbackDevice when
  // empty), every key except ProgTime and EraseTime, "8000" as the erase command default,
  // Type stored as written; OtpPresent cleared. The window then applies its option rules.
  void ReadSelectedDevice(TData& data, std::string_view listItem) const;

  const settings::IniFile& ini() const { return ini_; }

 private:
  // The keys both readers share.
  void readCommonKeys(TData& data, std::string_view eraseDefault) const;

  settings::IniFile ini_;
};

// Selecting a device: opens DEVICES.INI and reads the device's keys. When the file cannot
// be opened, shows kCannotOpenDevices as an error and returns false: the caller closes. An
// unusable database shows its first problem the same way.
bool SelectDevice(TData& data, const std::filesystem::path& devicesIni, std::string_view listItem,
                  ui::Dialogs& dialogs);

// Type normalisation: the raw Type values that mean a variant of a base algorithm are
// recorded in the type flags and replaced by the base code.
void NormaliseProgType(TData& data);

// ApplyConfigText: ANDs (ORs for "K40" devices and the PIC12F/16F family) the pairs of
// `text` into ConfigBytes[0 .. count-1]; a missing pair counts as 0xFF.
void ApplyConfigText(TData& data, std::string_view text, int count);

// Family lists: which device names the family selector shows for a family. Exact-case
// substring tests on the name.
bool IsFamilyDevice(std::string_view deviceName, int family);
std::vector<std::string> FamilyDevices(const std::vector<std::string>& names, int family);

// The family selector's names, by family code; and the code for a name the command line
// accepts (the selector's name in any case, or a short alias), nullopt when unknown.
std::string FamilyName(int family);
std::optional<int> FamilyFromName(std::string_view name);

}  // namespace slotex::devices
